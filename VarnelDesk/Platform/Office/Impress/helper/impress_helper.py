# Quorvel's Impress helper: one long-lived process that keeps a UNO connection to LibreOffice on the user's named
# pipe and answers one request a line on standard input with one answer a line on standard output (JSON).
# Started as `python3 -I`, the script itself arriving first on standard input; argv: pipe name, soffice program,
# the LibreOffice profile folder those arguments use, and any further arguments soffice is started with.
import json
import os
import stat
import subprocess
import sys
import threading
import time

PIPE_NAME = sys.argv[1]
SOFFICE = sys.argv[2]
PROFILE_FOLDER = sys.argv[3]
SOFFICE_ARGUMENTS = sys.argv[4:]
ACCEPT = "pipe,name=%s;urp;" % PIPE_NAME
PRESENTATION = "com.sun.star.presentation.PresentationDocument"

NOT_OPEN = "Open an Impress presentation first."
NO_UNO = "Impress control needs the python3-uno package, which is not installed."
NO_OFFICE = "LibreOffice Impress is not installed (the libreoffice-impress package)."
GONE = "LibreOffice Impress closed the document or quit during the cue."
QUIT = "LibreOffice Impress quit, so there is no presentation to act on. Open it in Impress again."


class Refusal(Exception):
    pass


# Whether python3-uno is there; the calls import it where they need it.
try:
    import uno
    del uno
    UNO = True
except ImportError:
    UNO = False


def socket_path():
    return "/tmp/OSL_PIPE_%d_%s" % (os.getuid(), PIPE_NAME)


def own_profile_argument():
    for argument in SOFFICE_ARGUMENTS:
        if argument.startswith("-env:UserInstallation="):
            return argument
    return None


def office_processes():
    """This user's LibreOffice processes of the profile we use, each with its profile argument (None: the default)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.stat("/proc/" + entry).st_uid != os.getuid():
                continue
            with open("/proc/%s/comm" % entry) as comm:
                if comm.read().strip() != "soffice.bin":
                    continue
            with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                arguments = cmdline.read().split(b"\0")
        except OSError:
            continue
        # An office that has ended but is not yet reaped (a zombie) has no command line: it runs no more.
        if arguments == [b""]:
            continue
        profile = None
        for argument in arguments:
            if argument.startswith(b"-env:UserInstallation="):
                profile = argument.decode("utf-8", "replace")
        if profile == own_profile_argument():
            found.append((int(entry), profile))
    return found


def process_start(pid):
    """When the process started (clock ticks since boot), which tells it from a later one given the same id; None
    when that cannot be read."""
    try:
        with open("/proc/%d/stat" % pid) as stat_file:
            # Past the command name, which may hold spaces and parentheses; the start time is the 22nd field.
            return int(stat_file.read().rsplit(")", 1)[1].split()[19])
    except (OSError, IndexError, ValueError):
        return None


def pipe_ready():
    """True when our pipe's socket exists and is this user's own; a socket of anyone else is refused unopened."""
    try:
        info = os.lstat(socket_path())
    except FileNotFoundError:
        return False
    if not stat.S_ISSOCK(info.st_mode) or info.st_uid != os.getuid():
        raise Refusal("The Impress control pipe %s does not belong to you, so Quorvel did not connect to it."
                      % socket_path())
    return True


def wait_for_pipe(seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if pipe_ready():
            return True
        time.sleep(0.05)
    return pipe_ready()


def run_soffice(arguments):
    # Our own acceptor's socket takes soffice's umask: nobody else may open it.
    previous = os.umask(0o077)
    try:
        return subprocess.Popen([SOFFICE] + arguments, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True, close_fds=True)
    except FileNotFoundError:
        raise Refusal(NO_OFFICE)
    finally:
        os.umask(previous)


REFUSES = ("LibreOffice is running but does not accept Quorvel. "
           "Turn on Impress control in Quorvel's Settings, then restart LibreOffice.")
STARTING = "LibreOffice is still starting, so it did not take the cue. Send it again once LibreOffice has opened."
# How long one cue waits for a running office to open our pipe, and how long an office that took the request may
# take to open it (its main loop may be busy loading a deck).
FORWARD_SECONDS = 10
ACCEPT_SECONDS = 10


class Office:
    def __init__(self):
        self.context = None
        self.desktop = None
        # The request to add our acceptor handed to each running office, by (process id, start): one each.
        self.forwards = {}
        self.started = []
        # Set when the connected office went away under us, so that later cues say it quit.
        self.lost = False
        self.watched = []

    def watch(self, controller):
        """The watch of this show's controller, listening from the first time it is asked for."""
        for known, watch in self.watched:
            if known == controller:
                return watch
        watch = ShowWatch()
        watch.listen(controller)
        self.keep(controller, watch)
        return watch

    def keep(self, controller, watch):
        # Only the latest shows are kept: an ended show's controller is gone with it.
        self.watched = self.watched[-3:] + [(controller, watch)]

    def reap(self):
        self.started = [child for child in self.started if child.poll() is None]

    def connect(self):
        import uno
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        self.context = resolver.resolve("uno:%sStarOffice.ComponentContext" % ACCEPT)
        self.desktop = self.context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop",
                                                                            self.context)
        self.lost = False

    def answers(self):
        try:
            self.connect()
            return True
        except Exception:
            self.drop()
            return False

    def alive(self):
        if self.desktop is None:
            return False
        try:
            self.desktop.getCurrentComponent()
            return True
        except Exception:
            self.drop()
            self.lost = True
            return False

    def drop(self):
        self.context = None
        self.desktop = None
        self.watched = []

    def reach(self, may_start, may_forward=True):
        """The desktop of a connected LibreOffice, adding an acceptor to a running one once, or starting one."""
        self.reap()
        if self.alive():
            return self.desktop
        running = office_processes()
        ready = pipe_ready()
        if not running and not may_start:
            raise Refusal(QUIT if self.lost else NOT_OPEN)
        if running:
            if ready and self.answers():
                return self.desktop
            # No acceptor yet, or only the socket an office that ended left behind.
            if not may_forward:
                raise Refusal("LibreOffice did not accept Quorvel's connection.")
            self.forward(*running[0])
            return self.desktop
        # A socket left behind by an office that crashed is replaced by the one started now.
        self.started.append(run_soffice(SOFFICE_ARGUMENTS + ["--nologo", "--norestore", "--accept=" + ACCEPT]))
        patience = 30
        if not wait_for_pipe(patience):
            raise Refusal("LibreOffice Impress did not start.")
        deadline = time.monotonic() + patience
        while True:
            try:
                self.connect()
                return self.desktop
            except Exception:
                # An office just started creates its pipe before it answers on it.
                if time.monotonic() >= deadline:
                    self.drop()
                    raise Refusal("LibreOffice did not accept Quorvel's connection.")
                time.sleep(0.1)

    def forward(self, pid, profile):
        """Asks the running office once to add our acceptor, and connects once it has. The request is handed on by a
        second soffice, which the office answers only once it has finished starting: while that one runs, the office
        is still starting; once it has ended, the office took the request and opens the pipe soon after."""
        key = (pid, process_start(pid))
        # Only one office runs on a profile: a request handed to one that has gone is of no use.
        self.forwards = {key: self.forwards[key]} if key in self.forwards else {}
        entry = self.forwards.get(key)
        if entry is None:
            # Forwarded to the running instance, which adds the acceptor: no second office, no window.
            entry = {"child": run_soffice(([profile] if profile else []) + ["--accept=" + ACCEPT]), "ended": None}
            self.forwards[key] = entry
        deadline = time.monotonic() + FORWARD_SECONDS
        while True:
            # A socket an office that was killed left behind answers nobody: the new one replaces it.
            if pipe_ready() and self.answers():
                return
            code = entry["child"].poll()
            now = time.monotonic()
            if code is not None and entry["ended"] is None:
                entry["ended"] = now
            if code is not None and (code != 0 or now - entry["ended"] >= ACCEPT_SECONDS):
                raise Refusal(REFUSES)
            if now >= deadline:
                raise Refusal(STARTING)
            time.sleep(0.05)

    def state(self):
        try:
            if self.alive() or (pipe_ready() and self.reach(False, may_forward=False)):
                return "connected"
        except Refusal:
            pass
        return "notAccepting" if office_processes() else "notRunning"


def presentations(desktop):
    documents = []
    components = desktop.getComponents().createEnumeration()
    while components.hasMoreElements():
        component = components.nextElement()
        # One document shows once for each of its frames.
        if component is not None and component.supportsService(PRESENTATION) and \
                not any(component == seen for seen in documents):
            documents.append(component)
    return documents


def is_presenting(document):
    # Each call is a round trip to the office: a document that shows nothing is told by the first.
    presentation = document.getPresentation()
    if not presentation.isRunning():
        return False
    controller = presentation.getController()
    return controller is not None and controller.isRunning()


def front_presentation(desktop):
    current = desktop.getCurrentComponent()
    if current is not None and current.supportsService(PRESENTATION):
        return current
    documents = presentations(desktop)
    for document in documents:
        if is_presenting(document):
            return document
    if len(documents) == 1:
        return documents[0]
    if documents:
        raise Refusal("Several Impress presentations are open: bring the one to present to the front.")
    raise Refusal(NOT_OPEN)


def wait_until(condition, seconds, interval=0.02):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() >= deadline:
            return False
        time.sleep(interval)
    return True


END_SECONDS = 5


def end_show(desktop, failure, showing=None):
    if showing is None:
        showing = [document for document in presentations(desktop) if is_presenting(document)]
    for document in showing:
        document.getPresentation().end()
    # The office tells no listener when a show has ended; the first look usually finds it over already.
    if not wait_until(lambda: not any(is_presenting(document) for document in showing), END_SECONDS,
                      interval=0.002):
        raise Refusal(failure)


class ShowWatch:
    """What a running show did, as the slide show engine's callbacks told it, in order."""

    def __init__(self):
        self.lock = threading.Condition()
        self.heard = []
        # A slide still coming in takes no step: the engine drops one sent before its entrance ends.
        self.entering = False
        # A controller drops, without a word, a listener added before its show is set up; a second one is added
        # later, and the first that hears is the one followed, so that no event counts twice.
        self.listeners = []
        self.voice = None

    def listen(self, controller, again=False):
        """Listens to the show, unless it is listened to already; `again` listens once more."""
        with self.lock:
            if self.listeners and not (again and len(self.listeners) < 2):
                return
            listener = show_listener(self)
            self.listeners.append(listener)
        # Not under the lock: the office may be calling a listener of ours meanwhile, waiting for it.
        controller.addSlideShowListener(listener)

    def note(self, event, listener):
        with self.lock:
            if self.voice is None:
                self.voice = listener
            elif listener is not self.voice:
                return
            self.heard.append(event)
            if event in ("slideEnded", "transitionStarted"):
                self.entering = True
            elif event in ("begin", "animationsEnded"):
                self.entering = False
            self.lock.notify_all()

    def came_in(self, start, seconds):
        """Waits until a slide has come in since event `start`: an animation began or all ended after the latest
        transition started. A show can start a slide's transition and never go on: such a slide is not there."""
        def done():
            heard = self.heard[start:]
            if "transitionStarted" in heard:
                heard = heard[len(heard) - heard[::-1].index("transitionStarted"):]
            return any(event in ("begin", "animationsEnded") for event in heard)

        with self.lock:
            return self.lock.wait_for(done, seconds)

    def arrived(self, seconds):
        """Waits until the current slide has come in: its animations ended, or its first one began."""
        with self.lock:
            return self.lock.wait_for(lambda: not self.entering, seconds)

    def count(self):
        with self.lock:
            return len(self.heard)

    def since(self, start):
        with self.lock:
            return self.heard[start:]


def show_listener(watch):
    import unohelper
    from com.sun.star.presentation import XSlideShowListener

    class Listener(unohelper.Base, XSlideShowListener):
        # An effect beginning, or a slide's transition or animations ending, says the show moved and takes input.
        def beginEvent(self, node):
            watch.note("begin", self)

        def slideAnimationsEnded(self):
            watch.note("animationsEnded", self)

        def slideTransitionStarted(self):
            watch.note("transitionStarted", self)

        def slideTransitionEnded(self):
            watch.note("transitionEnded", self)

        def slideEnded(self, reverse):
            watch.note("slideEnded", self)

        def endEvent(self, node):
            pass

        def repeat(self, node, count):
            pass

        def paused(self):
            pass

        def resumed(self):
            pass

        def hyperLinkClicked(self, link):
            pass

        def disposing(self, event):
            pass

    return Listener()


SHOW_SECONDS = 15


def editor_ready(document):
    """Whether the document's editor view exists and its window is shown, so a show can take over from it."""
    try:
        controller = document.getCurrentController()
        return controller is not None and controller.getFrame().getContainerWindow().isVisible()
    except Exception:
        return False


# How long a show that runs has to begin its first slide, and the pauses before starting again one that did not.
BEGIN_SECONDS = 2.5
RETRY_PAUSES = (1.0, 2.0, 4.0)


def start_show(office, document, first_page, failure):
    from com.sun.star.beans import PropertyValue
    if not wait_until(lambda: editor_ready(document), SHOW_SECONDS):
        raise Refusal("Impress has not finished opening the presentation. Try again in a moment.")
    argument = PropertyValue()
    argument.Name = "FirstPage"
    argument.Value = first_page.Name
    presentation = document.getPresentation()
    # A show that does not begin its first slide (it runs in UNO's eyes, but nothing is drawn and it takes no input)
    # is ended and started again later.
    for pause in RETRY_PAUSES + (None,):
        # Listened to as soon as the controller is there, and again from the office's own callback as the show
        # starts: the controller may not have taken the first listener yet.
        watch = ShowWatch()
        with listening_while_starting(document, presentation, watch):
            presentation.startWithArguments((argument,))
            if not wait_until(lambda: presentation.getController() is not None, SHOW_SECONDS, interval=0.002):
                raise Refusal(failure)
            controller = presentation.getController()
            watch.listen(controller)
            office.keep(controller, watch)
            # Drawn once the show says its first slide came in: the office's own word, on every windowing system.
            came_in = watch.came_in(0, BEGIN_SECONDS)
        if came_in and is_presenting(document):
            return
        if is_presenting(document):
            presentation.end()
            wait_until(lambda: not is_presenting(document), END_SECONDS)
        if pause is None:
            raise Refusal("Impress started the slide show, but it did not appear on screen.")
        time.sleep(pause)


class listening_while_starting:
    """Listens to a starting show again as the show tells its document it starts."""

    def __init__(self, document, presentation, watch):
        self.document = document
        self.presentation = presentation
        self.watch = watch

    def __enter__(self):
        import unohelper
        from com.sun.star.document import XEventListener
        presentation, watch = self.presentation, self.watch

        class Listener(unohelper.Base, XEventListener):
            def notifyEvent(self, event):
                # The show tells this once it takes listeners and before its first slide, and waits for us meanwhile;
                # one that has heard it needs no other.
                if event.EventName != "OnStartPresentation" or watch.count():
                    return
                try:
                    controller = presentation.getController()
                    if controller is not None:
                        watch.listen(controller, again=True)
                except Exception:
                    pass

            def disposing(self, source):
                pass

        self.listener = Listener()
        # The document's older event broadcaster: the show's start is not among the events the newer one passes on.
        self.document.addEventListener(self.listener)

    def __exit__(self, *failure):
        try:
            self.document.removeEventListener(self.listener)
        except Exception:
            pass


def editor_page(document):
    return document.getCurrentController().getCurrentPage()


STEP_SECONDS = 5
RESENDS = 2


def step(office, document, forward):
    if not is_presenting(document):
        pages = document.getDrawPages()
        index = editor_page(document).Number - 1 + (1 if forward else -1)
        if 0 <= index < pages.getCount():
            document.getCurrentController().setCurrentPage(pages.getByIndex(index))
        return
    controller = document.getPresentation().getController()
    watch = office.watch(controller)
    # A step sent while the slide is still coming in is lost: it goes once the slide is there.
    watch.arrived(STEP_SECONDS)
    slide = controller.getCurrentSlideIndex()
    # Read now: an ended show's controller answers no more.
    last = controller.getSlideCount() - 1
    number = controller.getCurrentSlide().Number

    def send():
        # As a clicker does: the next on-click effect first, then the next visible slide.
        if forward:
            controller.gotoNextEffect()
        else:
            controller.gotoPreviousEffect()
        # The office tells its listeners before it takes the next call: what comes after this came after the step.
        return watch.count()

    def outcome():
        if not is_presenting(document):
            return "ended"
        if controller.getCurrentSlideIndex() != slide:
            return "slide"
        heard = watch.since(start)
        if "begin" in heard:
            return "effect"
        # Past the last slide the show ends the slide and starts none; elsewhere the next one's start is still coming.
        if "slideEnded" in heard and "transitionStarted" not in heard and slide == last:
            return "end screen"
        # The slide's animations ended after the step without it: the engine was finishing them and dropped it.
        if "animationsEnded" in watch.since(returned):
            return "dropped"
        return None

    # Done once the show says it carried the step out, so a burst never runs ahead of it. A step is sent again only
    # when the show came to rest without it: one it is still working on (a loaded office is slow) is never doubled.
    result = None
    for _ in range(RESENDS + 1):
        start = watch.count()
        returned = send()
        outcome_seen = []
        wait_until(lambda: outcome_seen.append(outcome()) or outcome_seen[-1] is not None, STEP_SECONDS)
        result = outcome_seen[-1]
        if result != "dropped":
            break
    if result == "slide":
        # Done when the audience sees the new slide, and the next step is not lost while it comes in.
        if watch.came_in(start, STEP_SECONDS):
            return
        result = "ended" if not is_presenting(document) else "unseen"
    if result == "effect":
        return
    if result == "ended":
        # Past the last slide a clicker ends the show; anywhere else the show ended instead of moving.
        if forward and slide == last:
            return
        raise Refusal("Impress ended the slide show at slide %d instead of %s." %
                      (number, "going on" if forward else "going back"))
    if result == "unseen":
        raise Refusal("Impress left slide %d, but the slide it went to did not appear on screen." % number)
    if forward and (result == "end screen" or slide == last):
        # Past the last slide a clicker ends the show.
        end_show(office.desktop, "Impress did not end the slide show after its last slide.")
        return
    if not forward and slide == 0:
        raise Refusal("The slide show is already at its first slide.")
    raise Refusal("Impress did not move the slide show %s." % ("forward" if forward else "back"))


def go_to_slide(office, document, number):
    pages = document.getDrawPages()
    count = pages.getCount()
    if number < 1 or number > count:
        raise Refusal("Slide %d is out of range for this presentation (1\u2013%d)." % (number, count))
    page = pages.getByIndex(number - 1)
    if not page.Visible:
        raise Refusal("Slide %d is hidden in this presentation." % number)
    if not is_presenting(document):
        document.getCurrentController().setCurrentPage(page)
        return
    # The show counts visible slides only: find the one whose slide number is ours.
    controller = document.getPresentation().getController()
    watch = office.watch(controller)
    for index in range(controller.getSlideCount()):
        if controller.getSlideByIndex(index).Number == number:
            start = watch.count()
            already = controller.getCurrentSlideIndex() == index
            controller.gotoSlideIndex(index)
            # Done once the slide is there, so that a step right after it is not lost while it comes in.
            came_in = already or watch.came_in(start, STEP_SECONDS)
            if not is_presenting(document):
                raise Refusal("The slide show ended before slide %d appeared." % number)
            if controller.getCurrentSlideIndex() != index:
                raise Refusal("Impress did not go to slide %d; the slide show stayed at slide %d."
                              % (number, controller.getCurrentSlide().Number))
            if not came_in:
                raise Refusal("Impress went to slide %d, but it did not appear on screen." % number)
            return
    raise Refusal("Slide %d is not part of the running slide show." % number)


class PasswordAsked(Exception):
    pass


def refusing_handler(asked):
    """An interaction handler that answers every question at once with Abort: a cue never waits on a dialog."""
    import unohelper
    from com.sun.star.task import XInteractionHandler

    class Handler(unohelper.Base, XInteractionHandler):
        def handle(self, request):
            question = request.getRequest()
            if "Password" in (getattr(question, "typeName", "") or type(question).__name__):
                asked.append(True)
            for continuation in request.getContinuations():
                if continuation.queryInterface(uno_type("com.sun.star.task.XInteractionAbort")) is not None:
                    continuation.select()
                    return

    return Handler()


def uno_type(name):
    import uno
    return uno.getTypeByName(name)


def document_listener(url, opened):
    import unohelper
    from com.sun.star.document import XDocumentEventListener

    class Listener(unohelper.Base, XDocumentEventListener):
        # The office tells a loaded document's view is ready with this event, after loadComponentFromURL returns.
        def documentEventOccured(self, event):
            try:
                if event.EventName == "OnLoad" and event.Source.getURL() == url:
                    opened.set()
            except Exception:
                pass

        def disposing(self, source):
            pass

    return Listener()


LOAD_SECONDS = 60


def load_presentation(office, url):
    from com.sun.star.beans import PropertyValue

    def argument(name, value):
        result = PropertyValue()
        result.Name = name
        result.Value = value
        return result

    opened = threading.Event()
    listener = document_listener(url, opened)
    events = office.context.getValueByName("/singletons/com.sun.star.frame.theGlobalEventBroadcaster")
    events.addDocumentEventListener(listener)
    asked = []
    try:
        try:
            document = office.desktop.loadComponentFromURL(
                url, "_default", 0, (argument("Hidden", False),
                                     argument("InteractionHandler", refusing_handler(asked))))
        except Exception:
            document = None
        if asked:
            if document is not None:
                document.close(True)
            raise Refusal(PASSWORD_NEEDED)
        if document is None or not document.supportsService(PRESENTATION):
            raise Refusal("Impress could not open the selected presentation.")
        with watching_toolbars(document, opened) as toolbars_laid_out:
            # The show can take over only once the document's view is up: a show started earlier runs unseen.
            if not opened.wait(LOAD_SECONDS) or not wait_until(lambda: editor_ready(document), SHOW_SECONDS):
                raise Refusal("Impress did not finish opening the selected presentation.")
            settle_after_load(office, toolbars_laid_out)
        return document
    finally:
        events.removeDocumentEventListener(listener)


# After the document's load event the editor sets up its toolbars once more, within 0.2 seconds; a show whose start
# meets that work or what it leaves for the office's idle time never begins its first slide.
TOOLBARS_SECONDS = 1


class watching_toolbars:
    """Tells when the document's frame lays out its toolbars after the office said the document is loaded."""

    def __init__(self, document, opened):
        self.document = document
        self.opened = opened

    def __enter__(self):
        import unohelper
        from com.sun.star.frame import XLayoutManagerListener
        from com.sun.star.frame.LayoutManagerEvents import LAYOUT
        laid_out = threading.Event()
        opened = self.opened

        class Listener(unohelper.Base, XLayoutManagerListener):
            def layoutEvent(self, source, event, info):
                if event == LAYOUT and opened.is_set():
                    laid_out.set()

            def disposing(self, source):
                pass

        self.listener = Listener()
        self.layout = self.document.getCurrentController().getFrame().LayoutManager
        self.layout.addLayoutManagerEventListener(self.listener)
        return laid_out

    def __exit__(self, *failure):
        try:
            self.layout.removeLayoutManagerEventListener(self.listener)
        except Exception:
            pass


# After that the office still does work from its timers for a while; on a busy machine a show started in the first
# half second after a load can stall at its first slide's transition.
SETTLE_SECONDS = 0.5


def settle_after_load(office, toolbars_laid_out):
    # Without that layout (a frame whose toolbars were set up at once) the show may still start: if it does not
    # begin, it is started again.
    toolbars_laid_out.wait(TOOLBARS_SECONDS)
    toolkit = office.context.ServiceManager.createInstanceWithContext("com.sun.star.awt.Toolkit", office.context)
    settled = time.monotonic() + SETTLE_SECONDS
    toolkit.processEventsToIdle()
    while time.monotonic() < settled:
        time.sleep(0.05)
        toolkit.processEventsToIdle()


PASSWORD_NEEDED = ("The selected presentation is protected by a password. Open it in Impress with its password first, "
                   "then send the cue again.")


def needs_password(path):
    """Whether the deck is encrypted: an OpenDocument package with encrypted parts, or an encrypted Office file."""
    import zipfile
    try:
        with open(path, "rb") as deck:
            start = deck.read(8)
            if start == b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1":
                # An encrypted .pptx is a compound file holding the package as this stream.
                return "EncryptedPackage".encode("utf-16-le") in deck.read(1 << 20)
        if start.startswith(b"PK"):
            with zipfile.ZipFile(path) as package:
                return b"encryption-data" in package.read("META-INF/manifest.xml")
    except (OSError, KeyError, zipfile.BadZipFile):
        pass
    return False


def open_and_start(office, path):
    import uno
    if not os.path.isfile(path):
        raise Refusal("The selected presentation is unavailable. Choose it again in the mapping editor.")
    if needs_password(path):
        raise Refusal(PASSWORD_NEEDED)
    desktop = office.reach(True)
    end_show(desktop, "Impress did not end the current slide show.")
    url = uno.systemPathToFileUrl(os.path.realpath(path))
    document = None
    for candidate in presentations(desktop):
        if candidate.getURL() == url:
            document = candidate
            break
    if document is None:
        document = load_presentation(office, url)
    start_show(office, document, document.getDrawPages().getByIndex(0),
               "Impress opened the selected presentation but did not start the slide show.")


REGISTRY = "http://openoffice.org/2001/registry"
CONNECTION_PROP = ('<prop oor:name="ooSetupConnectionURL" oor:op="fuse"><value>%s</value></prop>' % ACCEPT)
CONNECTION_ITEM = '<item oor:path="/org.openoffice.Setup/Office">%s</item>' % CONNECTION_PROP
EMPTY_SETTINGS = (b'<?xml version="1.0" encoding="UTF-8"?>\n<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                  b'xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
                  b'\n</oor:items>\n')
SETTINGS_LIMIT = 64 * 1024 * 1024


class Confirm(Exception):
    """The user set an acceptor of their own: it is replaced only when they agree."""


def read_settings(path):
    """The settings file's bytes and mode, or None when there is none. Opened without blocking or following a
    link at its last step (the caller passes the link's target), and only a regular file is read."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW | os.O_CLOEXEC)
    except FileNotFoundError:
        return None
    except OSError as error:
        raise Refusal("Could not read LibreOffice's settings %s: %s." % (path, error.strerror))
    try:
        info = os.fstat(descriptor)
        if not stat.S_ISREG(info.st_mode):
            raise Refusal("LibreOffice's settings %s are not a regular file, so Quorvel left them as they are." % path)
        if info.st_size > SETTINGS_LIMIT:
            raise Refusal("LibreOffice's settings %s are too large to be LibreOffice's, so Quorvel left them as they "
                          "are." % path)
        chunks = []
        while True:
            chunk = os.read(descriptor, 1 << 20)
            if not chunk:
                break
            chunks.append(chunk)
        return b"".join(chunks), stat.S_IMODE(info.st_mode)
    except OSError as error:
        raise Refusal("Could not read LibreOffice's settings %s: %s." % (path, error.strerror))
    finally:
        os.close(descriptor)


def connection_edits(data, path):
    """Where the settings set the connection URL: ([(start, end, value)] of each such prop, offset of the root's
    end tag). Refuses anything but well-formed XML without a document type or entities."""
    import xml.parsers.expat
    unreadable = "LibreOffice's settings %s could not be read (%s), so Quorvel left them as they are."
    try:
        data.decode("utf-8")
    except UnicodeDecodeError:
        raise Refusal("LibreOffice's settings %s are not valid UTF-8, so Quorvel left them as they are." % path)
    parser = xml.parsers.expat.ParserCreate(namespace_separator=" ")

    def forbidden(*arguments):
        raise Refusal(unreadable % (path, "it declares a document type or entities"))

    parser.StartDoctypeDeclHandler = forbidden
    parser.EntityDeclHandler = forbidden
    parser.UnparsedEntityDeclHandler = forbidden
    parser.ExternalEntityRefHandler = forbidden
    parser.SetParamEntityParsing(xml.parsers.expat.XML_PARAM_ENTITY_PARSING_NEVER)
    found = []
    state = {"depth": 0, "office": False, "prop": None, "text": None, "end": None}

    def tag_end(offset):
        return data.index(b">", offset) + 1

    def start(name, attributes):
        depth = state["depth"]
        state["depth"] = depth + 1
        if depth == 0 and name != REGISTRY + " items":
            raise Refusal(unreadable % (path, "it is not a LibreOffice settings file"))
        if depth == 1:
            state["office"] = name == "item" and attributes.get(REGISTRY + " path") == "/org.openoffice.Setup/Office"
        elif depth == 2 and state["office"] and name == "prop" and \
                attributes.get(REGISTRY + " name") == "ooSetupConnectionURL":
            state["prop"] = parser.CurrentByteIndex
            state["text"] = []

    def end(name):
        state["depth"] -= 1
        depth = state["depth"]
        if depth == 0:
            state["end"] = parser.CurrentByteIndex
        elif depth == 2 and state["prop"] is not None:
            found.append((state["prop"], tag_end(parser.CurrentByteIndex), "".join(state["text"]).strip()))
            state["prop"] = None
            state["text"] = None

    def text(content):
        if state["text"] is not None and state["depth"] == 4:
            state["text"].append(content)

    parser.StartElementHandler = start
    parser.EndElementHandler = end
    parser.CharacterDataHandler = text
    try:
        parser.Parse(data, True)
    except xml.parsers.expat.ExpatError as error:
        raise Refusal(unreadable % (path, xml.parsers.expat.ErrorString(error.code)))
    if state["end"] is None:
        raise Refusal(unreadable % (path, "it ends early"))
    return found, state["end"]


def with_acceptor(data, path, replace):
    """The settings with our acceptor set and nothing else changed, or None when they already have it."""
    found, end = connection_edits(data, path)
    values = [value for _, _, value in found]
    # The last setting is the one LibreOffice takes.
    if values and values[-1] == ACCEPT:
        return None
    others = [value for value in values if value and value != ACCEPT]
    if others and not replace:
        raise Confirm(others[-1])
    ours = CONNECTION_PROP.encode()
    if not found:
        return data[:end] + CONNECTION_ITEM.encode() + b"\n" + data[end:]
    # Each of our props is replaced where it stands, the last one taking ours (the last one wins in LibreOffice).
    result = data
    for index, (first, last, _) in reversed(list(enumerate(found))):
        result = result[:first] + (ours if index == len(found) - 1 else b"") + result[last:]
    return result


TEMPORARY = []


def remove_temporary():
    for name in list(TEMPORARY):
        try:
            os.unlink(name)
        except OSError:
            pass
        TEMPORARY.remove(name)


def write_replacing(path, data, mode):
    """Writes `data` over `path` whole or not at all: a new file made exclusively beside it, then renamed."""
    import secrets
    folder, name = os.path.split(path)
    temporary = os.path.join(folder, ".%s.quorvel-%s" % (name, secrets.token_hex(6)))
    try:
        os.makedirs(folder, mode=0o700, exist_ok=True)
        descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
        TEMPORARY.append(temporary)
        try:
            os.fchmod(descriptor, mode)
            view = memoryview(data)
            while view:
                view = view[os.write(descriptor, view):]
            os.fsync(descriptor)
        finally:
            os.close(descriptor)
        os.rename(temporary, path)
        TEMPORARY.remove(temporary)
    except OSError as error:
        raise Refusal("Could not write LibreOffice's settings %s: %s." % (path, error.strerror))
    finally:
        remove_temporary()


def write_profile_acceptor(replace):
    """Adds the acceptor to the closed LibreOffice's profile, changing nothing else in it."""
    path = os.path.join(PROFILE_FOLDER, "user", "registrymodifications.xcu")
    # A settings file that is a link stays one: its target is written.
    real = os.path.realpath(path)
    existing = read_settings(real)
    data, mode = existing if existing is not None else (EMPTY_SETTINGS, 0o600)
    changed = with_acceptor(data, path, replace)
    if changed is not None:
        write_replacing(real, changed, mode)


def turn_on_control(office, replace):
    if not office_processes():
        write_profile_acceptor(replace)
        return
    # A running LibreOffice keeps its settings in memory and writes them at exit: set it there.
    office.reach(False)
    from com.sun.star.beans import PropertyValue
    node = PropertyValue()
    node.Name = "nodepath"
    node.Value = "/org.openoffice.Setup/Office"
    provider = office.context.ServiceManager.createInstanceWithContext(
        "com.sun.star.configuration.ConfigurationProvider", office.context)
    access = provider.createInstanceWithArguments("com.sun.star.configuration.ConfigurationUpdateAccess", (node,))
    current = access.getPropertyValue("ooSetupConnectionURL") or ""
    if current == ACCEPT:
        return
    if current and not replace:
        raise Confirm(current)
    access.setPropertyValue("ooSetupConnectionURL", ACCEPT)
    access.commitChanges()


def stop(desktop, wait):
    showing = [document for document in presentations(desktop) if is_presenting(document)]
    if not showing:
        if not presentations(desktop):
            raise Refusal(NOT_OPEN)
        if not wait:
            raise Refusal("No slide show was running in Impress, so there was nothing to stop.")
        return
    # Done only once the office says the show ended, on every windowing system.
    end_show(desktop, "Impress did not end the slide show; it is still running.", showing)


def perform(office, request):
    kind = request.get("kind")
    if kind == "state":
        return {"state": office.state() if UNO else "unavailable"}
    if not UNO:
        raise Refusal(NO_UNO)
    if kind == "turnOnControl":
        turn_on_control(office, request.get("replace") is True)
        return {}
    if kind == "openAndStart":
        open_and_start(office, request["path"])
        return {}
    if kind in ("playingProbe", "stoppedProbe"):
        # A probe never starts LibreOffice.
        desktop = office.reach(False)
        presenting = any(is_presenting(document) for document in presentations(desktop))
        # Quorvel reads these two refusals as the state; any other says why the office could not be asked.
        if kind == "playingProbe" and not presenting:
            raise Refusal("Impress is not presenting.")
        if kind == "stoppedProbe" and presenting:
            raise Refusal("Impress is still presenting.")
        return {}
    desktop = office.reach(False)
    if kind in ("stop", "stopAndWait"):
        stop(desktop, kind == "stopAndWait")
        return {}
    document = front_presentation(desktop)
    if kind == "start":
        if not is_presenting(document):
            start_show(office, document, editor_page(document), "Impress did not start the slide show.")
    elif kind in ("next", "previous"):
        step(office, document, kind == "next")
    elif kind == "goToSlide":
        go_to_slide(office, document, int(request["slide"]))
    else:
        raise Refusal("Unknown Impress request.")
    return {}


def answer(office, line):
    try:
        request = json.loads(line.decode("utf-8"))
        identifier = request["id"]
    except (ValueError, KeyError, TypeError, RecursionError):
        # A line nested too deep for the parser is refused like any other that is not a request.
        return {"id": None, "error": "Unknown Impress request."}
    try:
        result = perform(office, request)
        result.update({"id": identifier, "ok": True})
        return result
    except Refusal as refusal:
        return {"id": identifier, "error": str(refusal)}
    except Confirm as confirm:
        return {"id": identifier, "error": "LibreOffice already accepts other connections.",
                "acceptor": str(confirm.args[0])}
    except Exception:
        # The bridge or the document went away under the call: whatever it did is unknown.
        office.drop()
        return {"id": identifier, "error": GONE}


def end_with_quorvel(requests):
    """Ends the helper as soon as Quorvel's end of the socket closes, even in the middle of a request."""
    import select

    def watch():
        poller = select.poll()
        poller.register(requests, select.POLLRDHUP)
        while True:
            for _, events in poller.poll():
                if events & (select.POLLRDHUP | select.POLLHUP | select.POLLERR):
                    remove_temporary()
                    os._exit(0)

    threading.Thread(target=watch, daemon=True).start()


def main():
    office = Office()
    requests = sys.stdin.buffer
    # Answers go out on a descriptor of their own: whatever a library prints lands nowhere and never passes for one.
    output = os.fdopen(os.dup(1), "wb")
    quiet = os.open(os.devnull, os.O_WRONLY)
    os.dup2(quiet, 1)
    sys.stdout = open(os.devnull, "w")
    end_with_quorvel(requests.fileno())
    for line in iter(requests.readline, b""):
        output.write(json.dumps(answer(office, line)).encode() + b"\n")
        output.flush()
    # The UNO runtime can crash while the interpreter tears down; nothing is left to say by then.
    output.flush()
    os._exit(0)


main()
