// Runs before anything else, from the page head, so the start-up screen is right on the first
// frame and its error block works even when the main routine cannot load or throws.
(function () {
  // Loader rotation: a returning user never sees the same loader twice in a row.
  var order = ["now", "gyro", "radar", "flags"];
  var pick = order[0];
  try {
    var i = order.indexOf(localStorage.getItem("korvanta.bootLoader"));
    pick = i < 0 ? order[0] : order[(i + 1) % order.length];
    localStorage.setItem("korvanta.bootLoader", pick);
  } catch (e) {
    pick = order[0];
  }
  document.documentElement.setAttribute("data-boot-loader", pick);

  function boot() {
    return document.getElementById("boot");
  }
  // A script that fails to load (the main bundle, the core) puts the screen into its failed state.
  window.addEventListener(
    "error",
    function (e) {
      var t = e.target;
      var b = boot();
      if (b && t && t.tagName === "SCRIPT") {
        b.classList.add("failed");
        b.setAttribute("data-state", "failed");
      }
    },
    true
  );
  document.addEventListener("click", function (e) {
    if (e.target && e.target.id === "boot-retry") location.reload();
  });
})();
