// The port card: a pop-up over a port of the chart, shown on hover (and on tap, with "Add to
// voyage", on touch screens), with the port's facts, its pilot stations and terminals as buttons
// that set the stop, the lane and draft messages and the planning footer.
import * as maplibregl from "maplibre-gl";
import type { MapLayerMouseEvent } from "maplibre-gl";
import type { App } from "../app";
import { el } from "../ui/dialog";
import * as calls from "./calls";
import { addStopToForm, stopForFacility, stopForPort } from "./form";

const HIDE_MS = 350;

function touchScreen(): boolean {
  return typeof matchMedia === "function" && matchMedia("(pointer: coarse)").matches;
}

function facilityList(portId: string, list: calls.PortCard["pilots"], hide: () => void): HTMLElement | null {
  if (list.entries.length === 0) return null;
  const items = list.entries.map((f) => {
    const b = el(
      "button",
      { type: "button", class: `pc-fac${f.dimmed ? " off" : ""}`, title: list.buttonTitle },
      el("span", { class: "pc-fac-name" }, f.name),
      ...f.chips.map((c) => el("span", { class: "pc-chip" }, c)),
    );
    b.addEventListener("click", () => {
      const stop = stopForFacility(portId, f.id);
      if (stop) addStopToForm(stop);
      hide();
    });
    return el("li", {}, b);
  });
  return el("section", { class: "pc-list" }, el("h4", {}, list.heading), el("ul", {}, ...items));
}

function cardContent(portId: string, card: calls.PortCard, hide: () => void): HTMLElement {
  const facts = card.facts.length
    ? el("dl", { class: "pc-facts" }, ...card.facts.flatMap((f) => [el("dt", {}, f.label), el("dd", {}, f.value)]))
    : el("p", { class: "pc-nofacts" }, card.noFacts ?? "");
  const root = el(
    "div",
    { class: "pc", role: "dialog", "aria-label": card.name },
    el(
      "div",
      { class: "pc-head" },
      el("b", { class: "pc-name" }, card.name, card.position ? el("span", { class: "pl-res-tag" }, "position") : null),
      card.locode ? el("span", { class: "pc-locode" }, card.locode) : null,
    ),
    card.countryLine ? el("div", { class: "pc-country" }, card.countryLine) : null,
    facts,
    facilityList(portId, card.pilots, hide) ?? (card.noPilots ? el("p", { class: "pc-nopilot" }, card.noPilots) : null),
    facilityList(portId, card.terminals, hide),
    card.lane ? el("p", { class: `pc-note ${card.lane.level}` }, card.lane.text) : null,
    card.draft ? el("p", { class: `pc-note ${card.draft.level}` }, card.draft.text) : null,
    el("p", { class: "pc-footer" }, card.footer),
  );
  if (touchScreen()) {
    const add = el("button", { type: "button", class: "pc-add" }, "Add to voyage");
    add.addEventListener("click", () => {
      const stop = stopForPort(portId);
      if (stop) addStopToForm(stop);
      hide();
    });
    root.append(add);
  }
  return root;
}

export function wirePortCard(app: App): void {
  const map = app.map;
  const popup = new maplibregl.Popup({ closeButton: false, closeOnClick: false, maxWidth: "300px", className: "pc-popup", offset: 10 });
  let shownId: string | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let overCard = false;
  const hide = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    popup.remove();
    shownId = null;
    overCard = false;
  };
  const hideSoon = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      if (!overCard) hide();
    }, HIDE_MS);
  };
  const show = (e: MapLayerMouseEvent) => {
    if (document.getElementById("pickPrompt")) return;
    const f = e.features?.[0];
    const id = f?.properties?.id;
    if (typeof id !== "string" || f?.geometry.type !== "Point") return;
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (shownId === id) return;
    let card: calls.PortCard | null = null;
    try {
      card = calls.portCard(id);
    } catch (err) {
      console.warn("port card", err);
    }
    if (!card) return;
    const content = cardContent(id, card, hide);
    content.addEventListener("mouseenter", () => {
      overCard = true;
      if (timer !== null) clearTimeout(timer);
      timer = null;
    });
    content.addEventListener("mouseleave", () => {
      overCard = false;
      hideSoon();
    });
    const [lon, lat] = f.geometry.coordinates as [number, number];
    popup.setLngLat([lon, lat]).setDOMContent(content).addTo(map);
    shownId = id;
  };
  map.on("mousemove", "ports", (e: MapLayerMouseEvent) => {
    if (!touchScreen()) show(e);
  });
  map.on("mouseleave", "ports", () => hideSoon());
  map.on("click", "ports", (e: MapLayerMouseEvent) => {
    if (touchScreen()) show(e);
    else hide();
  });
  map.on("movestart", () => {
    if (!overCard) hide();
  });
}
