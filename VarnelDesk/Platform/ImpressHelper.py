# Quorvel's Impress helper: one long-lived process that keeps a UNO connection to LibreOffice on the user's named
# pipe and answers one request a line on standard input with one answer a line on standard output (JSON).
# Started as `python3 -I`, the script itself arriving first on standard input; argv: pipe name, soffice program,
# the LibreOffice profile folder those arguments use, and any further arguments soffice is started with.
import json
import os
import stat
import subprocess
import sys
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


class Refusal(Exception):
    pass


try:
    import uno  # noqa: F401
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
        profile = None
        for argument in arguments:
            if argument.startswith(b"-env:UserInstallation="):
                profile = argument.decode("utf-8", "replace")
        if profile == own_profile_argument():
            found.append((int(entry), profile))
    return found


SETTLED_SECONDS = 20


def process_age(pid):
    """Seconds since the process started, or None when that cannot be read."""
    try:
        with open("/proc/%d/stat" % pid) as stat_file:
            # Past the command name, which may hold spaces and parentheses; the start time is the 22nd field.
            fields = stat_file.read().rsplit(")", 1)[1].split()
        with open("/proc/uptime") as uptime:
            up = float(uptime.read().split()[0])
        return up - int(fields[19]) / os.sysconf("SC_CLK_TCK")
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


class Office:
    def __init__(self):
        self.context = None
        self.desktop = None
        self.forwarded_to = set()
        self.started = []

    def reap(self):
        self.started = [child for child in self.started if child.poll() is None]

    def connect(self):
        import uno
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        self.context = resolver.resolve("uno:%sStarOffice.ComponentContext" % ACCEPT)
        self.desktop = self.context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop",
                                                                            self.context)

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
            return False

    def drop(self):
        self.context = None
        self.desktop = None

    def reach(self, may_start, may_forward=True):
        """The desktop of a connected LibreOffice, adding an acceptor to a running one once, or starting one."""
        self.reap()
        if self.alive():
            return self.desktop
        running = office_processes()
        ready = pipe_ready()
        if not running and not may_start:
            raise Refusal(NOT_OPEN)
        patience = 10
        if not running:
            # A socket left behind by an office that crashed is replaced by the one started now.
            self.started.append(run_soffice(SOFFICE_ARGUMENTS + ["--nologo", "--norestore", "--accept=" + ACCEPT]))
            patience = 30
            if not wait_for_pipe(patience):
                raise Refusal("LibreOffice Impress did not start.")
        elif ready and self.answers():
            return self.desktop
        else:
            # No acceptor yet, or only the socket an office that ended left behind.
            if not may_forward:
                raise Refusal("LibreOffice did not accept Quorvel's connection.")
            pid, profile = running[0]
            if pid in self.forwarded_to:
                raise Refusal("LibreOffice is running but does not accept Quorvel. "
                              "Turn on Impress control in Quorvel's Settings, then restart LibreOffice.")
            # An office still starting up can lose a forwarded request: it is asked again until it has settled.
            age = process_age(pid)
            if age is None or age >= SETTLED_SECONDS:
                self.forwarded_to.add(pid)
            # Forwarded to the running instance, which adds the acceptor: no second office, no window.
            self.started.append(run_soffice(([profile] if profile else []) + ["--accept=" + ACCEPT]))
            if not wait_for_pipe(5):
                raise Refusal("LibreOffice did not accept Quorvel's connection.")
        deadline = time.monotonic() + patience
        while True:
            try:
                self.connect()
                return self.desktop
            except Exception:
                # An office just started, or just asked to accept, creates its pipe before it answers on it.
                if time.monotonic() >= deadline:
                    self.drop()
                    raise Refusal("LibreOffice did not accept Quorvel's connection.")
                time.sleep(0.1)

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
    presentation = document.getPresentation()
    controller = presentation.getController()
    return presentation.isRunning() and controller is not None and controller.isRunning()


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


def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)
    return True


def end_show(desktop, failure):
    showing = [document for document in presentations(desktop) if is_presenting(document)]
    for document in showing:
        document.getPresentation().end()
    if not wait_until(lambda: not any(is_presenting(document) for document in showing), 3):
        raise Refusal(failure)


def show_listener(started):
    import unohelper
    from com.sun.star.presentation import XSlideShowListener

    class Listener(unohelper.Base, XSlideShowListener):
        # The first slide's main sequence beginning, or its animations ending, says the show takes input now.
        def beginEvent(self, node):
            started.set()

        def slideAnimationsEnded(self):
            started.set()

        def slideTransitionEnded(self):
            started.set()

        def endEvent(self, node):
            pass

        def repeat(self, node, count):
            pass

        def paused(self):
            pass

        def resumed(self):
            pass

        def slideTransitionStarted(self):
            pass

        def slideEnded(self, reverse):
            pass

        def hyperLinkClicked(self, link):
            pass

        def disposing(self, event):
            pass

    return Listener()


def start_show(document, first_page, failure):
    import threading
    from com.sun.star.beans import PropertyValue
    argument = PropertyValue()
    argument.Name = "FirstPage"
    argument.Value = first_page.Name
    presentation = document.getPresentation()
    started = threading.Event()
    listener = show_listener(started)
    presentation.startWithArguments((argument,))
    deadline = time.monotonic() + 3
    if not wait_until(lambda: presentation.getController() is not None, 3):
        raise Refusal(failure)
    controller = presentation.getController()
    controller.addSlideShowListener(listener)
    # An effect asked for before the first slide has begun is lost; the listener may also have come too late to
    # hear the beginning, so a show that runs is taken as started once the wait is over.
    started.wait(max(0.0, min(1.5, deadline - time.monotonic())))
    try:
        controller.removeSlideShowListener(listener)
    except Exception:
        pass
    if not wait_until(lambda: is_presenting(document), max(0.0, deadline - time.monotonic())):
        raise Refusal(failure)


def editor_page(document):
    return document.getCurrentController().getCurrentPage()


def step(document, forward):
    if is_presenting(document):
        controller = document.getPresentation().getController()
        # As a clicker does: the next on-click effect first, then the next visible slide.
        if forward:
            controller.gotoNextEffect()
        else:
            controller.gotoPreviousEffect()
        return
    pages = document.getDrawPages()
    index = editor_page(document).Number - 1 + (1 if forward else -1)
    if 0 <= index < pages.getCount():
        document.getCurrentController().setCurrentPage(pages.getByIndex(index))


def go_to_slide(document, number):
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
    for index in range(controller.getSlideCount()):
        if controller.getSlideByIndex(index).Number == number:
            controller.gotoSlideIndex(index)
            return
    raise Refusal("Slide %d is not part of the running slide show." % number)


def open_and_start(office, path):
    import uno
    if not os.path.isfile(path):
        raise Refusal("The selected presentation is unavailable. Choose it again in the mapping editor.")
    desktop = office.reach(True)
    end_show(desktop, "Impress did not end the current slide show.")
    url = uno.systemPathToFileUrl(os.path.realpath(path))
    document = None
    for candidate in presentations(desktop):
        if candidate.getURL() == url:
            document = candidate
            break
    fresh = document is None
    if fresh:
        from com.sun.star.beans import PropertyValue
        hidden = PropertyValue()
        hidden.Name = "Hidden"
        hidden.Value = False
        document = desktop.loadComponentFromURL(url, "_default", 0, (hidden,))
        if document is None or not document.supportsService(PRESENTATION):
            raise Refusal("Impress could not open the selected presentation.")
        # A show started at once after loading is never drawn on some backends.
        time.sleep(1.0)
    start_show(document, document.getDrawPages().getByIndex(0),
               "Impress opened the selected presentation but did not start the slide show.")


CONNECTION_ITEM = ('<item oor:path="/org.openoffice.Setup/Office"><prop oor:name="ooSetupConnectionURL" '
                   'oor:op="fuse"><value>%s</value></prop></item>' % ACCEPT)


def write_profile_acceptor():
    """Adds the acceptor to the closed LibreOffice's profile, written whole or not at all."""
    import re
    folder = os.path.join(PROFILE_FOLDER, "user")
    path = os.path.join(folder, "registrymodifications.xcu")
    try:
        with open(path, encoding="utf-8") as existing:
            text = existing.read()
    except FileNotFoundError:
        text = ('<?xml version="1.0" encoding="UTF-8"?>\n<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                'xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
                '\n</oor:items>\n')
    except OSError as error:
        raise Refusal("Could not read LibreOffice's settings %s: %s." % (path, error.strerror))
    text = re.sub(r'<item oor:path="/org\.openoffice\.Setup/Office"><prop oor:name="ooSetupConnectionURL"'
                  r'.*?</item>\n?', "", text, flags=re.S)
    end = text.rfind("</oor:items>")
    if end < 0:
        raise Refusal("LibreOffice's settings %s could not be read, so they were left as they are." % path)
    text = text[:end] + CONNECTION_ITEM + "\n" + text[end:]
    temporary = path + ".quorvel"
    try:
        os.makedirs(folder, mode=0o700, exist_ok=True)
        with open(temporary, "w", encoding="utf-8") as written:
            written.write(text)
            written.flush()
            os.fsync(written.fileno())
        os.replace(temporary, path)
    except OSError as error:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise Refusal("Could not write LibreOffice's settings %s: %s." % (path, error.strerror))


def turn_on_control(office):
    if not office_processes():
        write_profile_acceptor()
        return
    # A running LibreOffice keeps its settings in memory and writes them at exit: set it there.
    desktop = office.reach(False)
    from com.sun.star.beans import PropertyValue
    node = PropertyValue()
    node.Name = "nodepath"
    node.Value = "/org.openoffice.Setup/Office"
    provider = office.context.ServiceManager.createInstanceWithContext(
        "com.sun.star.configuration.ConfigurationProvider", office.context)
    access = provider.createInstanceWithArguments("com.sun.star.configuration.ConfigurationUpdateAccess", (node,))
    access.setPropertyValue("ooSetupConnectionURL", ACCEPT)
    access.commitChanges()
    del desktop


def perform(office, request):
    kind = request.get("kind")
    if kind == "state":
        return {"state": office.state() if UNO else "unavailable"}
    if not UNO:
        raise Refusal(NO_UNO)
    if kind == "turnOnControl":
        turn_on_control(office)
        return {}
    if kind == "openAndStart":
        open_and_start(office, request["path"])
        return {}
    if kind in ("playingProbe", "stoppedProbe"):
        # A probe never starts LibreOffice.
        desktop = office.reach(False)
        presenting = any(is_presenting(document) for document in presentations(desktop))
        if kind == "playingProbe" and not presenting:
            raise Refusal("Impress is not presenting.")
        if kind == "stoppedProbe" and presenting:
            raise Refusal("Impress is still presenting.")
        return {}
    desktop = office.reach(False)
    if kind in ("stop", "stopAndWait"):
        if not presentations(desktop):
            raise Refusal(NOT_OPEN)
        if kind == "stopAndWait":
            end_show(desktop, "Impress did not end the slide show.")
        else:
            for document in presentations(desktop):
                if is_presenting(document):
                    document.getPresentation().end()
        return {}
    document = front_presentation(desktop)
    if kind == "start":
        if not is_presenting(document):
            start_show(document, editor_page(document), "Impress did not start the slide show.")
    elif kind in ("next", "previous"):
        step(document, kind == "next")
    elif kind == "goToSlide":
        go_to_slide(document, int(request["slide"]))
    else:
        raise Refusal("Unknown Impress request.")
    return {}


def answer(office, line):
    try:
        request = json.loads(line)
    except ValueError:
        return {"error": "Unknown Impress request."}
    try:
        return perform(office, request)
    except Refusal as refusal:
        return {"error": str(refusal)}
    except Exception:
        # The bridge or the document went away under the call: whatever it did is unknown.
        office.drop()
        return {"error": GONE}


def main():
    office = Office()
    requests = sys.stdin.buffer
    output = sys.stdout.buffer
    for line in iter(requests.readline, b""):
        output.write(json.dumps(answer(office, line.decode("utf-8", "replace"))).encode() + b"\n")
        output.flush()
    # The UNO runtime can crash while the interpreter tears down; nothing is left to say by then.
    output.flush()
    os._exit(0)


main()
