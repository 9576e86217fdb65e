// The planner page: port search, "Go", the summary card, typed positions, times, route tabs.
const ASKED = { online: false, asked: true, kind: "bridge" };

// Types into a stop row's search field and chooses the row of the list whose name matches.
export async function choosePort(page, field, text, name = text) {
  await field.click();
  await field.fill(text);
  const option = page.getByRole("option", { name: new RegExp(`^${name}\\b`) }).first();
  await option.waitFor({ timeout: 5000 });
  await option.click();
}

export function departure(page) {
  return page.getByRole("combobox", { name: /^Departure Port: search ports/ });
}

export function arrival(page) {
  return page.getByRole("combobox", { name: /^Arrival Port: search ports/ });
}

// Waits for the summary card's distance to settle and returns its text.
export async function settledDistance(page) {
  await page.waitForFunction(() => {
    const d = document.getElementById("hsDist");
    return d && d.dataset.nm && document.getElementById("voyageSummary")?.hidden === false;
  }, null, { timeout: 15000 });
  return page.locator("#hsDist").innerText();
}

export async function planRotterdamSingapore(page) {
  await choosePort(page, departure(page), "Rotterdam");
  await choosePort(page, arrival(page), "Singapore");
  await page.locator("#go").click();
  return settledDistance(page);
}

// A pixel of the displayed route's colour in a screenshot, searched column by column from x0.
async function routePixel(page, x0) {
  const shot = await page.screenshot();
  // Decoded on a blank page: the page's own policy refuses data: addresses.
  const blank = await page.context().newPage();
  const at = await blank.evaluate(async ([b64, from]) => {
    const img = await createImageBitmap(await (await fetch(`data:image/png;base64,${b64}`)).blob());
    const c = new OffscreenCanvas(img.width, img.height).getContext("2d");
    c.drawImage(img, 0, 0);
    const d = c.getImageData(0, 0, img.width, img.height).data;
    for (let x = from; x < img.width; x += 3) {
      for (let y = 0; y < img.height; y++) {
        const i = (y * img.width + x) * 4;
        if (Math.abs(d[i] - 0xe8) < 12 && Math.abs(d[i + 1] - 0x59) < 14 && Math.abs(d[i + 2] - 0x0c) < 14) return { x, y };
      }
    }
    return null;
  }, [shot.toString("base64"), x0]);
  await blank.close();
  return at;
}

function parseNm(text) {
  return Number(text.replace(/[^\d.]/g, ""));
}

export default [
  {
    name: "plans Rotterdam to Singapore via Suez",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      t.expect((await departure(page).getAttribute("placeholder")) === "e.g. Cebu", "departure placeholder");
      t.expect((await arrival(page).getAttribute("placeholder")) === "e.g. Rio De Janeiro", "arrival placeholder");
      t.expect(await page.getByRole("heading", { name: "How it works" }).isVisible(), "first-run card before any plan");
      // Keyboard: the list opens on typing, Escape closes it, Down reopens it, Enter chooses.
      const dep = departure(page);
      await dep.click();
      await dep.fill("Rotterdam");
      const list = page.getByRole("listbox").first();
      await list.waitFor({ timeout: 5000 });
      await dep.press("Escape");
      t.expect(!(await list.isVisible()), "Escape closes the list");
      await dep.press("ArrowDown");
      await list.waitFor({ timeout: 5000 });
      await dep.press("Enter");
      t.expect(/^Rotterdam/.test(await dep.inputValue()), `departure chosen by keyboard: ${await dep.inputValue()}`);
      await choosePort(page, arrival(page), "Singapore");
      await page.locator("#go").click();
      const dist = await settledDistance(page);
      const nm = parseNm(dist);
      t.expect(/^\d{1,3}(,\d{3})* nm$/.test(dist) && nm > 7800 && nm < 9000, `distance ${dist}`);
      const pills = await page.locator("#voyageSummary .hs-pill").allInnerTexts();
      t.expect(pills.includes("Via Suez Canal"), `pills: ${pills.join(" | ")}`);
      t.expect(/^≈ \d+ days/.test(await page.locator("#hsDuration").innerText()), "duration in days");
      t.expect(!(await page.locator("#routesPanel").isHidden()), "the routes panel shows");
      t.expect((await page.locator("#voyages .tab").count()) === 1, "one tab");
      t.expect((await page.evaluate(() => localStorage.getItem("korvanta.planned"))) === "1", "planned is remembered");
      t.expect(!(await page.getByRole("heading", { name: "How it works" }).isVisible()), "first-run card gone");
      // Leg distance on the arrival row only with more than one leg: add a via and check it.
      await page.waitForTimeout(1200);
      await page.screenshot({ path: `${t.out}/planned-route.png` });
      t.expect(!t.logs.some((l) => l.startsWith("pageerror") || l.startsWith("error")), `no page errors: ${t.logs.join(" | ")}`);
    },
  },
  {
    name: "a typed position far inland is refused",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      const row = page.locator(".pl-row").first();
      await row.getByRole("button", { name: "Coordinates" }).click();
      await page.getByLabel("Departure latitude degrees").fill("47");
      await page.getByLabel("Departure latitude minutes").fill("0");
      await page.getByLabel("Departure longitude degrees").fill("100");
      await page.getByLabel("Departure longitude minutes").fill("0");
      await page.getByLabel("Departure longitude minutes").press("Enter");
      const msg = row.locator(".pl-dm-error");
      await page.waitForFunction((el) => el.textContent.length > 0, await msg.elementHandle(), { timeout: 15000 });
      const text = await msg.innerText();
      t.expect(/^That position is on land, [\d,]+ nm from the nearest sea lane\. Enter a position at sea\.$/.test(text), `refusal: ${text}`);
      t.expect(await row.locator(".pl-pos-shown").isHidden(), "the row stays empty");
      // A sea position is taken; an out-of-range field shows the check's message.
      await page.getByLabel("Departure latitude degrees").fill("95");
      await page.getByLabel("Departure latitude minutes").focus();
      t.expect((await msg.innerText()) === "Latitude degrees must be 0–90", `field check: ${await msg.innerText()}`);
    },
  },
  {
    name: "ETD and speed give the ETA",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      await planRotterdamSingapore(page);
      const nm = Number(await page.locator("#hsDist").getAttribute("data-nm"));
      await page.locator("#etd").fill("2025-03-01 08:00");
      await page.locator("#etd").press("Enter");
      await page.locator("#speedKn").fill("12.5");
      await page.locator("#speedKn").press("Enter");
      const eta = await page.locator("#eta").inputValue();
      const expected = new Date(Date.UTC(2025, 2, 1, 8) + Math.round((nm / 12.5) * 3600000));
      const two = (n) => String(n).padStart(2, "0");
      const month = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"][expected.getUTCMonth()];
      const text = `${month} ${expected.getUTCDate()}, ${expected.getUTCFullYear()} · ${two(expected.getUTCHours())}:${two(expected.getUTCMinutes())}`;
      t.expect(eta === text, `ETA ${eta}, expected ${text}`);
      // Setting the ETA sets the speed; an ETA before the ETD changes nothing.
      await page.locator("#eta").fill("2025-03-31 08:00");
      await page.locator("#eta").press("Enter");
      const speed = Number(await page.locator("#speedKn").inputValue());
      t.expect(Math.abs(speed - nm / 720) < 0.06, `speed from ETA: ${speed}`);
      await page.locator("#eta").fill("2025-02-01 08:00");
      await page.locator("#eta").press("Enter");
      t.expect(Number(await page.locator("#speedKn").inputValue()) === speed, "an earlier ETA is ignored");
      // Without an ETD the ETA is empty and disabled.
      await page.locator("#etd").fill("");
      await page.locator("#etd").press("Enter");
      t.expect(await page.locator("#eta").isDisabled(), "ETA disabled without ETD");
      t.expect((await page.locator("#eta").inputValue()) === "", "ETA empty without ETD");
    },
  },
  {
    name: "two routes, switching and closing tabs",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      const first = parseNm(await planRotterdamSingapore(page));
      await page.locator("#bpEdit").click();
      await page.locator(".pl-row").last().getByRole("button", { name: /^Clear arrival/ }).click();
      await choosePort(page, arrival(page), "Santos");
      await page.locator("#go").click();
      await page.waitForFunction(() => document.querySelectorAll("#voyages .tab").length === 2, null, { timeout: 15000 });
      await page.waitForFunction((n) => Number(document.getElementById("hsDist")?.dataset.nm) !== n, first, { timeout: 5000 });
      const tabs = page.locator("#voyages [role=tab]");
      t.expect((await tabs.nth(1).getAttribute("aria-selected")) === "true", "the new route is active");
      t.expect(/Santos/.test(await page.locator("#voyageSummary .hs-to").innerText()), "summary shows the new route");
      await tabs.nth(0).click();
      t.expect((await tabs.nth(0).getAttribute("aria-selected")) === "true", "first tab selected");
      t.expect(/Singapore/.test(await page.locator("#voyageSummary .hs-to").innerText()), "summary follows the tab");
      await page.locator("#voyages .tab.active").getByRole("button", { name: "Close this route" }).click();
      t.expect((await page.locator("#voyages .tab").count()) === 1, "one tab left");
      t.expect((await tabs.nth(0).getAttribute("aria-selected")) === "true", "the remaining route is active");
      t.expect(/Santos/.test(await page.locator("#voyageSummary .hs-to").innerText()), "summary shows the remaining route");
      await page.getByRole("button", { name: "Close this route" }).click();
      t.expect(await page.locator("#routesPanel").isHidden(), "no route: the panel hides");
      t.expect(await page.locator("#voyageSummary").isHidden(), "no route: the summary hides");
    },
  },
  {
    name: "stop rows: via, reorder, remove, coordinates, chart pick",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      // The initial view (10° E 30° N, zoom 1.6): a sea point in the Atlantic, in page pixels.
      const box = await page.locator("#map").boundingBox();
      const scale = 512 * 2 ** 1.6;
      const mx = (lon) => ((lon + 180) / 360) * scale;
      const my = (lat) => ((1 - Math.log(Math.tan(Math.PI / 4 + (lat * Math.PI) / 360)) / Math.PI) / 2) * scale;
      const atlantic = { x: box.x + box.width / 2 + mx(-35) - mx(10), y: box.y + box.height / 2 + my(30) - my(30) };

      // Chart pick for the arrival: the prompt, Escape cancels, a click sets a position.
      const arrivalRow = page.locator(".pl-row").last();
      await arrivalRow.getByRole("button", { name: "Coordinates" }).click();
      await arrivalRow.getByRole("button", { name: "Pick on the chart" }).click();
      const prompt = page.locator("#pickPrompt");
      t.expect((await prompt.innerText()) === "Click the chart to set the arrival position · Esc to cancel", `prompt: ${await prompt.innerText()}`);
      await page.keyboard.press("Escape");
      t.expect((await prompt.count()) === 0, "Escape cancels the pick");
      await arrivalRow.getByRole("button", { name: "Pick on the chart" }).click();
      await page.mouse.click(atlantic.x, atlantic.y);
      const pos = arrivalRow.locator(".pl-pos");
      await pos.waitFor({ timeout: 10000 });
      t.expect(/^30°0\d\.\d\d'N 3[45]°\d\d\.\d\d'W$/.test(await pos.innerText()), `picked position: ${await pos.innerText()}`);

      // A whole position pasted into the departure's degrees field fills every field.
      const depRow = page.locator(".pl-row").first();
      await depRow.getByRole("button", { name: "Coordinates" }).click();
      await page.getByLabel("Departure latitude degrees").evaluate((input) => {
        const dt = new DataTransfer();
        dt.setData("text", "14°35.2'S 120°59.8'W");
        input.dispatchEvent(new ClipboardEvent("paste", { clipboardData: dt, bubbles: true, cancelable: true }));
      });
      const values = await Promise.all(["latitude degrees", "latitude minutes", "longitude degrees", "longitude minutes"].map((f) => page.getByLabel(`Departure ${f}`).inputValue()));
      t.expect(values.join(" ") === "14 35.20 120 59.80", `pasted fields: ${values.join(" ")}`);
      t.expect((await page.getByLabel("Departure latitude hemisphere").innerText()) === "S", "pasted hemisphere S");
      t.expect((await page.getByLabel("Departure longitude hemisphere").innerText()) === "W", "pasted hemisphere W");

      // Back to ports: Rotterdam → (via Piraievs) → Singapore; legs show on the rows after the first.
      await depRow.getByRole("button", { name: "Port", exact: true }).click();
      await arrivalRow.getByRole("button", { name: "Port", exact: true }).click();
      await choosePort(page, departure(page), "Rotterdam");
      await choosePort(page, arrival(page), "Singapore");
      await page.locator("#addPort").click();
      const via = page.getByRole("combobox", { name: /^Via: search ports/ });
      t.expect(/^Search \d{1,3}(,\d{3})* ports…$/.test((await via.getAttribute("placeholder")) ?? ""), `via placeholder: ${await via.getAttribute("placeholder")}`);
      await choosePort(page, via, "Piraievs");
      await page.waitForFunction(() => [...document.querySelectorAll(".pl-leg")].filter((e) => !e.hidden).length === 2, null, { timeout: 10000 });
      const legs = await page.locator(".pl-leg:not([hidden])").allInnerTexts();
      t.expect(legs.every((l) => /^\d{1,3}(,\d{3})* nm$/.test(l)), `leg distances: ${legs.join(", ")}`);

      // Drag the via row to the top: it becomes the departure.
      const grip = page.locator(".pl-row").nth(1).locator(".pl-grip");
      const g = await grip.boundingBox();
      const top = await page.locator(".pl-row").first().boundingBox();
      await page.mouse.move(g.x + g.width / 2, g.y + g.height / 2);
      await page.mouse.down();
      await page.mouse.move(g.x + g.width / 2, top.y + 4, { steps: 6 });
      await page.mouse.up();
      const names = await page.locator(".pl-row .pl-search").evaluateAll((es) => es.map((e) => e.value));
      t.expect(names.join(" | ") === "Piraievs | Rotterdam | Singapore", `order after drag: ${names.join(" | ")}`);
      await page.locator(".pl-row").nth(1).getByRole("button", { name: "Remove stop" }).click();
      t.expect((await page.locator(".pl-row").count()) === 2, "the via row is removed");
      await page.getByRole("button", { name: "Clear departure port" }).click();
      t.expect((await departure(page).inputValue()) === "", "departure cleared");
      // Go with one filled row and no route does nothing.
      await page.locator("#go").click();
      await page.waitForTimeout(300);
      t.expect(await page.locator("#routesPanel").isHidden(), "no route from one stop");
      // A click on a port of the chart fills the first empty row: the chart is centred on the
      // last chosen port (Rotterdam, among its neighbours at zoom 4) once it has flown there.
      await page.getByRole("button", { name: "Clear arrival port" }).click();
      await choosePort(page, departure(page), "Rotterdam");
      await page.waitForTimeout(1500);
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForFunction(() => document.querySelectorAll(".pl-row .pl-search")[1]?.value !== "", null, { timeout: 5000 });
      const sub = await page.locator(".pl-row").last().locator(".pl-sub").innerText();
      t.expect(/^Netherlands · NL[A-Z]{3}$/.test(sub), `arrival from the chart: ${await arrival(page).inputValue()} (${sub})`);
      // Hovering the port shows its card.
      await page.mouse.move(box.x + box.width / 2 + 1, box.y + box.height / 2);
      const footer = page.locator(".pc-footer");
      await footer.waitFor({ timeout: 5000 });
      t.expect((await footer.innerText()) === "For planning only. Confirm with your ENCs onboard or port authorities.", "port card footer");
      t.expect(await page.locator(".pc-facts, .pc-nofacts").first().isVisible(), "port card facts");
    },
  },
  {
    name: "first-run card: a ready voyage, then hiding it",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      const card = page.locator("#howItWorks");
      const voyages = await card.locator(".pl-ready-voyage").allInnerTexts();
      t.expect(voyages.includes("Rotterdam → Singapore") && voyages.length >= 2, `ready voyages: ${voyages.join(" | ")}`);
      await card.getByRole("button", { name: "Rotterdam → Singapore" }).click();
      const dist = await settledDistance(page);
      t.expect(parseNm(dist) > 7800, `ready voyage planned: ${dist}`);
      t.expect((await card.count()) === 0, "the card goes once a route is planned");
      // A reload brings open routes back from the session record: close it first.
      await page.getByRole("button", { name: "Close this route" }).click();
      await page.evaluate(() => localStorage.removeItem("korvanta.planned"));
      await page.reload();
      await t.ready(page);
      await page.getByRole("button", { name: "Hide these steps" }).click();
      t.expect((await page.evaluate(() => localStorage.getItem("korvanta.firstRunDismissed"))) === "1", "dismissal stored");
      t.expect((await page.locator("#howItWorks").count()) === 0, "card hidden");
      await page.reload();
      await t.ready(page);
      t.expect((await page.locator("#howItWorks").count()) === 0, "still hidden after a reload");
    },
  },
  {
    name: "dragging the route line adds a via stop",
    async run(t) {
      t.installData();
      t.writeSetting(ASKED);
      const page = await t.open();
      const before = parseNm(await planRotterdamSingapore(page));
      await page.waitForTimeout(800);
      // A point of the line in the Indian Ocean (right of the sidebar and of Arabia).
      const p = await routePixel(page, 950);
      t.expect(p !== null, "the route is drawn");
      await page.mouse.move(p.x, p.y);
      await page.mouse.down();
      await page.mouse.move(p.x + 10, p.y + 30, { steps: 3 });
      await page.mouse.move(p.x + 20, p.y + 60, { steps: 3 });
      await page.locator("#hsPreview").waitFor({ timeout: 5000 });
      const preview = await page.locator("#hsPreview").innerText();
      t.expect(/^New total \d{1,3}(,\d{3})* nm$/.test(preview) && parseNm(preview) > before, `preview: ${preview}`);
      await page.mouse.up();
      await page.waitForFunction((n) => Number(document.getElementById("hsDist")?.dataset.nm) > n, before, { timeout: 10000 });
      t.expect(await page.locator("#hsPreview").isHidden(), "the preview ends on release");
      t.expect((await page.locator("#voyages .tab").count()) === 1, "the route is changed in place");
      t.expect(/· 1 stop$/.test(await page.locator("#voyages .tab-line").innerText()), `tab: ${await page.locator("#voyages .tab-line").innerText()}`);
      const names = await page.locator(".pl-row .pl-search").evaluateAll((es) => es.map((e) => e.value));
      t.expect(names.length === 3 && /^Waypoint \d/.test(names[1]), `rows after the drag: ${names.join(" | ")}`);
    },
  },
];
