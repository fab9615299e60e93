// Quorvel's watcher of KWin's windows, loaded into KWin over D-Bus (KWinWindows). It reports every normal window, with
// its frame and place in the stacking order, on each change that the list, the front or the handoff's view of the
// outputs cares about. Its two placeholders in capitals are replaced with Quorvel's bus name and object path before it
// is loaded.
function describe(c) {
    var g = c.frameGeometry;
    return {id: c.internalId.toString(), pid: c.pid, appId: String(c.desktopFileName || c.resourceClass),
            instance: String(c.resourceName), title: String(c.caption), focused: workspace.activeClient === c,
            minimized: c.minimized, x: g.x, y: g.y, width: g.width, height: g.height,
            onScreen: !c.minimized && (c.onAllDesktops || c.desktop === workspace.currentDesktop),
            stacking: typeof c.stackingOrder === "number" ? c.stackingOrder : -1};
}
function report() {
    var list = workspace.clientList().filter(function (c) { return c.normalWindow || c.dialog; }).map(describe);
    callDBus(SERVICE, PATH, "org.quorvel.KWinWindows", "report", JSON.stringify(list));
}
function watch(c) {
    [c.frameGeometryChanged, c.desktopChanged, c.stackingOrderChanged, c.captionChanged].forEach(function (s) {
        if (s) s.connect(report);
    });
}
workspace.clientList().forEach(watch);
workspace.clientAdded.connect(function (c) { watch(c); report(); });
workspace.clientActivated.connect(report);
workspace.clientRemoved.connect(report);
workspace.clientMinimized.connect(report);
workspace.clientUnminimized.connect(report);
workspace.currentDesktopChanged.connect(report);
report();
