# The real-Impress tests' own tools, independent of the program under test.
#   deck PATH [COUNT]    writes a deck: slide 4 hidden, slide 3 with two on-click effects, six slides unless COUNT
#   state PIPE           prints what LibreOffice shows now, as JSON, over its own UNO connection
#   close PIPE           closes every document without asking
#   protect PIPE SOURCE TARGET PASSWORD   stores a copy of SOURCE that opens only with PASSWORD
#   watch PIPE NAME      prints "ready", then until standard input closes follows the shows of the deck NAME (open or
#                        opened later); prints {"starts", "ends", "heard"}: what its shows did, as they told it
import json
import sys
import zipfile

MANIFEST = """<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.presentation"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
</manifest:manifest>"""

CONTENT_HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:smil="urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0"
 xmlns:anim="urn:oasis:names:tc:opendocument:xmlns:animation:1.0"
 xmlns:xml="http://www.w3.org/XML/1998/namespace" office:version="1.2">
 <office:automatic-styles>
  <style:style style:name="hidden" style:family="drawing-page">
   <style:drawing-page-properties presentation:visibility="hidden"/>
  </style:style>
 </office:automatic-styles>
 <office:body><office:presentation>
"""

CONTENT_TAIL = """ </office:presentation></office:body>
</office:document-content>"""


def frame(identifier, text, y):
    return ('<draw:frame draw:id="%s" xml:id="%s" svg:x="2cm" svg:y="%dcm" svg:width="20cm" svg:height="3cm">'
            '<draw:text-box><text:p>%s</text:p></draw:text-box></draw:frame>' % (identifier, identifier, y, text))


def appear(identifier):
    return ('<anim:par smil:begin="next"><anim:par smil:begin="0s">'
            '<anim:par smil:begin="0s" smil:fill="hold" presentation:node-type="on-click" '
            'presentation:preset-class="entrance" presentation:preset-id="ooo-entrance-appear">'
            '<anim:set smil:begin="0s" smil:dur="0.001s" smil:fill="hold" smil:targetElement="%s" '
            'smil:attributeName="visibility" smil:to="visible"/></anim:par></anim:par></anim:par>' % identifier)


def page(number):
    style = ' draw:style-name="hidden"' if number == 4 else ""
    body = frame("t%d" % number, "Slide %d" % number, 2)
    if number == 3:
        body += frame("a1", "First effect", 6) + frame("a2", "Second effect", 10)
        body += ('<anim:par presentation:node-type="timing-root"><anim:seq presentation:node-type="main-sequence">'
                 + appear("a1") + appear("a2") + "</anim:seq></anim:par>")
    return '<draw:page draw:name="page%d"%s>%s</draw:page>\n' % (number, style, body)


def deck(path, count=6):
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.presentation")
        archive.writestr("META-INF/manifest.xml", MANIFEST, zipfile.ZIP_DEFLATED)
        content = CONTENT_HEAD + "".join(page(n) for n in range(1, count + 1)) + CONTENT_TAIL
        archive.writestr("content.xml", content, zipfile.ZIP_DEFLATED)


def office_context(pipe):
    import uno
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)


def desktop(pipe, context=None):
    context = context or office_context(pipe)
    return context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)


def documents(pipe, office=None):
    found = []
    components = (office or desktop(pipe)).getComponents().createEnumeration()
    while components.hasMoreElements():
        component = components.nextElement()
        if component.supportsService("com.sun.star.presentation.PresentationDocument") and \
                not any(component == seen for seen in found):
            found.append(component)
    return found


def state(pipe):
    shown = []
    for document in documents(pipe):
        presentation = document.getPresentation()
        controller = presentation.getController()
        running = presentation.isRunning() and controller is not None and controller.isRunning()
        entry = {"url": document.getURL(), "presenting": running,
                 "editorSlide": document.getCurrentController().getCurrentPage().Number}
        if running:
            entry["showSlide"] = controller.getCurrentSlide().Number
            entry["nextShowIndex"] = controller.getNextSlideIndex()
        shown.append(entry)
    return shown


def protect(pipe, source, target, password):
    import uno
    from com.sun.star.beans import PropertyValue

    def argument(name, value):
        result = PropertyValue()
        result.Name = name
        result.Value = value
        return result

    document = desktop(pipe).loadComponentFromURL(uno.systemPathToFileUrl(source), "_blank", 0,
                                                  (argument("Hidden", True),))
    document.storeToURL(uno.systemPathToFileUrl(target),
                        (argument("FilterName", "impress8"), argument("Password", password)))
    document.close(True)


def watch(pipe, name):
    import threading
    import time
    import unohelper
    from com.sun.star.document import XDocumentEventListener, XEventListener
    from com.sun.star.presentation import XSlideShowListener
    context = office_context(pipe)
    office = desktop(pipe, context)
    found = {"deck": None, "running": False, "starts": 0, "ends": 0, "controllers": [], "heard": []}
    lock = threading.Lock()

    def heard(event):
        with lock:
            found["heard"].append(event)

    class Show(unohelper.Base, XSlideShowListener):
        def beginEvent(self, node): heard("begin")
        def endEvent(self, node): pass
        def repeat(self, node, count): pass
        def paused(self): heard("paused")
        def resumed(self): heard("resumed")
        def slideAnimationsEnded(self): heard("animationsEnded")
        def slideTransitionStarted(self): heard("transitionStarted")
        def slideTransitionEnded(self): heard("transitionEnded")
        def slideEnded(self, reverse): heard("slideEnded")
        def hyperLinkClicked(self, link): pass
        def disposing(self, source): pass

    def follow(presentation):
        controller = presentation.getController()
        with lock:
            if controller is None or any(controller == known for known in found["controllers"]):
                return
            found["controllers"].append(controller)
        controller.addSlideShowListener(Show())

    class Starts(unohelper.Base, XEventListener):
        # The show tells its document it starts once it takes listeners, before its first slide.
        def notifyEvent(self, event):
            try:
                if event.EventName == "OnStartPresentation":
                    follow(event.Source.getPresentation())
            except Exception:
                pass

        def disposing(self, source):
            pass

    class Events(unohelper.Base, XDocumentEventListener):
        # For a deck found only after its show started: once the show's view has the focus it mostly takes listeners
        # (not always; the start's own event above is the sure one).
        def documentEventOccured(self, event):
            try:
                if event.EventName == "OnFocus" and event.Source.getURL().endswith("/" + name):
                    follow(event.Source.getPresentation())
            except Exception:
                pass

        def disposing(self, source):
            pass

    events, starts = Events(), Starts()
    global_events = context.getValueByName("/singletons/com.sun.star.frame.theGlobalEventBroadcaster")
    global_events.addDocumentEventListener(events)
    ended = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), ended.set()), daemon=True).start()
    print("ready")
    sys.stdout.flush()
    # Starts and ends are read from the office every few milliseconds: a show ended and started again within a
    # cue is seen as an end and a second start.
    while not ended.is_set():
        try:
            if found["deck"] is None:
                found["deck"] = next((document for document in documents(pipe, office)
                                      if document.getURL().endswith("/" + name)), None)
                if found["deck"] is not None:
                    found["deck"].addEventListener(starts)
            if found["deck"] is not None:
                running = found["deck"].getPresentation().isRunning()
                if running != found["running"]:
                    found["starts" if running else "ends"] += 1
                    found["running"] = running
        except Exception:
            pass
        time.sleep(0.005)
    global_events.removeDocumentEventListener(events)
    with lock:
        return {"starts": found["starts"], "ends": found["ends"], "heard": found["heard"]}


def close(pipe):
    for document in documents(pipe):
        document.setModified(False)
        document.close(True)


if __name__ == "__main__":
    import os
    command = sys.argv[1]
    if command == "deck":
        deck(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 6)
    elif command == "state":
        print(json.dumps(state(sys.argv[2])))
    elif command == "close":
        close(sys.argv[2])
    elif command == "protect":
        protect(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
    elif command == "watch":
        print(json.dumps(watch(sys.argv[2], sys.argv[3])))
    sys.stdout.flush()
    os._exit(0)
