#!/usr/bin/env python3
"""Walks the built glimmora program the way an operator does, with real input events.

The program runs under Xvfb with its own home, application files and event folders; xdotool
types and presses keys into it, the file pickers are Qt's own dialogs, found by their titles.
The road: Create Event (location through BROWSE) -> design setup with a background picked in
the file dialog -> NEXT -> AI setup SAVE -> dashboard; the QR code read from the screen with
zbarimg; one guest photo uploaded through its link on 127.0.0.1 by glimmora-device-sim; the
photo on disk and in the dashboard's preview; EXPORT DATA into a folder picked in the folder
dialog, and the export on disk.

When it may, the walk runs in a network namespace of its own (loopback and one veth pair for
the LAN address the QR code names), so port 8080 is its own and nothing leaves the machine.
Otherwise it uses the machine's network and skips when port 8080 is taken.

Usage: real_program_walk.py --app build/bin/glimmora --device-sim build/bin/glimmora-device-sim
       [--shots DIR]   (keeps the screenshots there; otherwise they go with the temporary folder)
Exit status: 0 passed, 1 failed, 77 skipped (a tool or the port is missing).
"""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

SKIP = 77
PORT = 8080
SCREEN = (1600, 1000)
EVENT_NAME = "Walk Gala"
CLIENT_NAME = "Orvanta Crew"
# The namespace's LAN side: a private address, so the join link names it like a venue PC's.
LAN_ADDRESS = "10.203.0.1"
# The guest photo's colour, looked for on the dashboard's preview after the upload.
PHOTO_COLOUR = "#ff00ff"
# The theme's danger red, the fill of the photos screen's HIDE and SHOW buttons.
DANGER_COLOUR = "#ff647c"
TOOLS = ("Xvfb", "xdotool", "zbarimg", "import", "convert")


class WalkFailure(Exception):
    pass


class Walk:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.shots = args.shots or os.path.join(work, "shots")
        os.makedirs(self.shots, exist_ok=True)
        self.env = None
        self.xvfb = None
        self.app = None
        self.app_log = os.path.join(work, "glimmora.log")
        self.shot_number = 0
        self.window = None

    # ---- processes and the display -------------------------------------------------------

    def start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as reader:
            display = reader.readline().strip()
        if not display:
            raise WalkFailure("Xvfb did not start")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "DISPLAY": ":" + display,
            "HOME": os.path.join(self.work, "home"),
            "APPDATA": os.path.join(self.work, "appdata"),
            "XDG_CONFIG_HOME": os.path.join(self.work, "home", ".config"),
            "XDG_DATA_HOME": os.path.join(self.work, "home", ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.work, "home", ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.work, "runtime"),
            "QT_QPA_PLATFORM": "xcb",
            "LANG": "C.UTF-8",
        }
        for folder in (env["HOME"], env["APPDATA"], env["XDG_RUNTIME_DIR"]):
            os.makedirs(folder, mode=0o700, exist_ok=True)
        self.env = env

    def start_app(self):
        with open(self.app_log, "wb") as log:
            self.app = subprocess.Popen([self.args.app], env=self.env, stdout=log,
                                        stderr=subprocess.STDOUT, cwd=self.work)
        self.window = self.wait_for_window("GLIMMORA", 60)
        # No window manager: the program's window gets the screen's size and the keyboard.
        self.xdotool("windowmove", self.window, "0", "0")
        self.xdotool("windowsize", self.window, str(SCREEN[0]), str(SCREEN[1]))
        self.xdotool("windowfocus", "--sync", self.window)
        time.sleep(1.0)

    def stop(self):
        for process in (self.app, self.xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    def xdotool(self, *arguments, check=True):
        result = subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                                text=True, timeout=30)
        if check and result.returncode != 0:
            raise WalkFailure("xdotool %s failed: %s" % (" ".join(arguments), result.stderr))
        return result.stdout

    def windows_named(self, title):
        found = self.xdotool("search", "--onlyvisible", "--name",
                             "^%s$" % title, check=False)
        return found.split()

    def wait_for_window(self, title, seconds=20):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.check_app_running()
            found = self.windows_named(title)
            if found:
                return found[-1]
            time.sleep(0.2)
        self.screenshot("no-window")
        raise WalkFailure("no window titled \"%s\" after %d s" % (title, seconds))

    def wait_until_gone(self, title, seconds=10):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not self.windows_named(title):
                return True
            time.sleep(0.2)
        return False

    def check_app_running(self):
        if self.app and self.app.poll() is not None:
            raise WalkFailure("glimmora ended with status %s" % self.app.returncode)

    # ---- input ---------------------------------------------------------------------------

    def keys(self, *names, pause=0.25):
        for name in names:
            self.check_app_running()
            self.xdotool("key", "--clearmodifiers", name)
            time.sleep(pause)

    def tab(self, count):
        self.keys(*(["Tab"] * count), pause=0.12)

    def type_text(self, text):
        self.xdotool("type", "--delay", "15", "--clearmodifiers", text)
        time.sleep(0.3)

    def focus_main(self):
        # Without a window manager a closed dialog leaves the keyboard nowhere.
        self.xdotool("windowfocus", "--sync", self.window)
        time.sleep(0.3)

    def answer_file_dialog(self, title, path):
        """Types a full path into Qt's file dialog and accepts it with Enter."""
        dialog = self.wait_for_window(title)
        self.xdotool("windowfocus", "--sync", dialog)
        time.sleep(0.5)
        self.keys("ctrl+a")
        self.type_text(path)
        self.screenshot(title)
        # The first Enter may only take the completer's suggestion.
        for _ in range(3):
            self.keys("Return", pause=0.6)
            if self.wait_until_gone(title, 3):
                self.focus_main()
                return
        raise WalkFailure("the dialog \"%s\" stayed open after %s was typed" % (title, path))

    # ---- the screen ----------------------------------------------------------------------

    def screenshot(self, name):
        self.shot_number += 1
        path = os.path.join(self.shots, "%02d-%s.png" % (self.shot_number, slug(name)))
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        return path

    def read_qr(self, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.check_app_running()
            shot = self.screenshot("dashboard")
            result = subprocess.run(["zbarimg", "--quiet", "--raw", "-Sdisable",
                                     "-Sqrcode.enable", shot], capture_output=True, text=True)
            link = result.stdout.strip()
            if result.returncode == 0 and link:
                return link
            time.sleep(1.0)
        raise WalkFailure("no QR code could be read from the screen in %d s" % seconds)

    def click_colour(self, shot, colour):
        """Clicks the middle of the area of the screen painted in one colour."""
        mask = subprocess.run(
            ["convert", shot, "-fuzz", "2%", "-fill", "white", "-opaque", colour,
             "-fill", "black", "+opaque", "white", "-depth", "8", "gray:-"],
            capture_output=True, check=True).stdout
        width = SCREEN[0]
        xs = sorted(i % width for i, value in enumerate(mask) if value > 127)
        ys = sorted(i // width for i, value in enumerate(mask) if value > 127)
        # The median, which the odd pixel of that colour elsewhere does not move.
        if len(xs) < 400:
            raise WalkFailure("nothing in %s on the screen (%d pixels)" % (colour, len(xs)))
        x, y = xs[len(xs) // 2], ys[len(ys) // 2]
        self.xdotool("mousemove", "--sync", str(x), str(y))
        time.sleep(0.4)
        self.xdotool("click", "1")
        # Away again: a hovered button is drawn lighter and would not be found the next time.
        self.xdotool("mousemove", "--sync", "0", str(SCREEN[1] - 1))
        time.sleep(0.5)

    def colour_pixels(self, shot, colour):
        result = subprocess.run(
            ["convert", shot, "-fuzz", "20%", "-fill", "white", "-opaque", colour,
             "-fill", "black", "+opaque", "white", "-format", "%[fx:mean*w*h]", "info:"],
            capture_output=True, text=True, check=True)
        return int(float(result.stdout.strip() or 0))


def slug(text):
    return "".join(c.lower() if c.isalnum() else "-" for c in text).strip("-")


def wait_for(what, condition, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.3)
    raise WalkFailure("%s: not seen within %d s" % (what, seconds))


def make_pictures(work):
    pictures = os.path.join(work, "pictures")
    guest = os.path.join(work, "guest-photos")
    os.makedirs(pictures)
    os.makedirs(guest)
    background = os.path.join(pictures, "wall background.png")
    subprocess.run(["convert", "-size", "1920x1080", "gradient:#0b3d91-#1b998b", background],
                   check=True)
    photo = os.path.join(guest, "guest.jpg")
    subprocess.run(["convert", "-size", "900x1200", "xc:" + PHOTO_COLOUR, "-fill", "#ffe600",
                    "-draw", "circle 450,600 450,420", "-quality", "92", photo], check=True)
    return background, guest, photo


def health_answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2) as connection:
            connection.sendall(b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               b"Connection: close\r\n\r\n")
            answer = b""
            while b"QUORVEL_EVENT_SERVER_OK" not in answer:
                chunk = connection.recv(4096)
                if not chunk:
                    return False
                answer += chunk
            return True
    except OSError:
        return False


def event_id_in(folder):
    with open(os.path.join(folder, "event.json"), encoding="utf-8") as document:
        return json.load(document)["eventId"]


def event_folder(events):
    for name in sorted(os.listdir(events)):
        if os.path.isfile(os.path.join(events, name, "event.json")):
            return os.path.join(events, name)
    return None


def run_walk(args):
    work = tempfile.mkdtemp(prefix="glimmora-walk-")
    walk = Walk(args, work)
    events = os.path.join(work, "events")
    exports = os.path.join(work, "exports")
    os.makedirs(events)
    os.makedirs(exports)
    background, guest_folder, photo = make_pictures(work)
    started = time.monotonic()
    passed = False
    try:
        walk.start_display()
        walk.start_app()
        walk.screenshot("home")

        # Home: the screen has the keyboard; then AI Gateway, Create Event.
        walk.tab(2)
        walk.keys("Return", pause=1.0)

        # Create Event (back, then the fields): names, today's date, the location through BROWSE,
        # then CREATE EVENT.
        walk.tab(2)
        walk.type_text(EVENT_NAME)
        walk.tab(1)
        walk.type_text(CLIENT_NAME)
        walk.tab(1)
        walk.keys("Return")
        walk.wait_for_window("Select event date")
        walk.keys("Return", pause=0.8)
        if not walk.wait_until_gone("Select event date"):
            raise WalkFailure("the date dialog did not take today's date on Enter")
        walk.focus_main()
        walk.tab(2)
        walk.keys("Return")
        walk.answer_file_dialog("Choose Event Save Location", events)
        walk.screenshot("create event")
        walk.tab(2)
        walk.keys("Return", pause=1.5)

        # Design setup: the background box after the back button; then backwards past the back
        # button to NEXT, which makes the event.
        walk.tab(2)
        walk.keys("Return")
        walk.answer_file_dialog("Upload Background", background)
        walk.screenshot("design setup")
        walk.keys(*["shift+Tab"] * 2)
        walk.keys("Return", pause=1.0)
        folder = wait_for("the new event folder", lambda: event_folder(events), 20)
        with open(os.path.join(folder, "event.json"), encoding="utf-8") as document:
            design = json.load(document)["design"]
        if design.get("backgroundPath") != background:
            raise WalkFailure("the event keeps the background %r, not the one picked"
                              % design.get("backgroundPath"))
        # The AI setup screen follows the save.
        time.sleep(2.0)
        walk.screenshot("ai setup")

        # AI setup: SAVE, the title bar's button, leads to the dashboard, which starts the server.
        walk.tab(1)
        walk.keys("Return")
        wait_for("the event server", lambda: health_answers(PORT), 30)
        # PHOTOS in the top bar, OPEN LIVE WALL and the join code switch, then the server's
        # buttons. Once the QR code shows, START SERVER is disabled and the focus is on REFRESH.
        walk.tab(4)
        link = walk.read_qr(30)
        print("join link on the screen: %s" % link)
        parts = urllib.parse.urlsplit(link)
        query = urllib.parse.parse_qs(parts.query)
        if (parts.path != "/join" or parts.port != PORT or query.get("v") != ["1"]
                or query.get("eventId") != [str(event_id_in(folder))]):
            raise WalkFailure("the QR code is not this event's join link: %s" % link)

        # One guest through the link on 127.0.0.1, watched on the live wall preview (OPEN LIVE
        # WALL, before the join code switch and REFRESH, brings it into view).
        walk.keys("shift+Tab", "shift+Tab")
        before = walk.colour_pixels(walk.screenshot("before upload"), PHOTO_COLOUR)
        sim = subprocess.run(
            [args.device_sim, "--link", link, "--host", "127.0.0.1", "--devices", "1",
             "--uploads", "1", "--photos", guest_folder],
            capture_output=True, text=True, timeout=60)
        print(sim.stdout)
        if sim.returncode != 0:
            raise WalkFailure("the upload failed:\n%s%s" % (sim.stdout, sim.stderr))
        photos = os.path.join(folder, "Photos")
        stored = [name for name in os.listdir(photos) if name.endswith(".jpg")]
        if len(stored) != 1:
            raise WalkFailure("Photos holds %s instead of one photo" % stored)
        with open(photo, "rb") as sent, open(os.path.join(photos, stored[0]), "rb") as kept:
            if sent.read() != kept.read():
                raise WalkFailure("the stored photo differs from the uploaded one")

        def photo_on_screen():
            shot = walk.screenshot("after upload")
            return walk.colour_pixels(shot, PHOTO_COLOUR) > before + 500

        wait_for("the guest photo on the live wall preview", photo_on_screen, 20)

        # PHOTOS, before OPEN LIVE WALL: the grid has the keyboard on the newest photo.
        walk.keys("shift+Tab")
        walk.keys("Return", pause=1.5)
        grid = walk.colour_pixels(walk.screenshot("photos"), PHOTO_COLOUR)
        moderation = os.path.join(folder, "moderation.json")

        def photo_hidden():
            try:
                with open(moderation, encoding="utf-8") as state:
                    return stored[0] in json.load(state).get("hidden", [])
            except (OSError, ValueError):
                return False

        # Enter shows it large, far larger than its tile; there H hides it and shows it again,
        # which the moderation file beside event.json keeps, and Escape closes the large view.
        walk.keys("Return", pause=1.0)

        def shown_large():
            return walk.colour_pixels(walk.screenshot("photo large"), PHOTO_COLOUR) > 3 * grid

        wait_for("the photo in the large view", shown_large, 10)
        walk.keys("h")
        wait_for("the photo hidden in moderation.json", photo_hidden, 10)
        walk.screenshot("photo hidden, large")
        walk.keys("h")
        wait_for("the photo shown again in moderation.json", lambda: not photo_hidden(), 10)
        walk.keys("Escape", pause=1.0)
        wait_for("the grid again",
                 lambda: walk.colour_pixels(walk.screenshot("photos again"), PHOTO_COLOUR)
                 < 2 * grid, 10)

        # The selection bar's HIDE (red, the only red on the screen while nothing is hidden)
        # by mouse; it then reads SHOW, in the same red, and shows the photo again.
        for hidden in (True, False):
            walk.click_colour(walk.screenshot("photos bar"), DANGER_COLOUR)
            wait_for("the photo %s by the button" % ("hidden" if hidden else "shown"),
                     lambda: photo_hidden() == hidden, 10)
        walk.screenshot("photo shown")
        # Escape returns to the dashboard, whose second stop is OPEN LIVE WALL again.
        walk.keys("Escape", pause=1.0)
        walk.tab(2)

        # EXPORT DATA, after the join code switch, REFRESH and STOP, into a folder picked in the
        # folder dialog.
        walk.tab(4)
        walk.keys("Return")
        walk.answer_file_dialog("Choose Export Destination", exports)
        export = os.path.join(exports, EVENT_NAME + " - Export")

        def export_done():
            displays = os.path.join(export, "Display Photos")
            originals = os.path.join(export, "Original Photos")
            return (os.path.isfile(os.path.join(export, "guest_data.csv"))
                    and os.path.isdir(originals) and len(os.listdir(originals)) == 1
                    and os.path.isdir(displays)
                    and any(n.endswith(".png") for n in os.listdir(displays)))

        wait_for("the export on disk", export_done, 60)
        with open(os.path.join(export, "guest_data.csv"), encoding="utf-8-sig") as csv:
            rows = [line for line in csv.read().splitlines() if line.strip()]
        if len(rows) != 2:
            raise WalkFailure("the exported guest_data.csv has %d lines, not a header and one "
                              "guest" % len(rows))
        original = os.path.join(export, "Original Photos", stored[0])
        with open(photo, "rb") as sent, open(original, "rb") as copied:
            if sent.read() != copied.read():
                raise WalkFailure("the exported original differs from the uploaded photo")
        walk.screenshot("exported")
        print("walk passed in %.1f s; screenshots in %s" % (time.monotonic() - started,
                                                             walk.shots))
        passed = True
        return 0
    except (WalkFailure, subprocess.SubprocessError, OSError) as failure:
        print("walk failed: %s" % failure, file=sys.stderr)
        try:
            walk.screenshot("failure")
        except Exception:  # the display may be gone already
            pass
        if os.path.exists(walk.app_log):
            with open(walk.app_log, errors="replace") as log:
                print("--- glimmora's output ---\n" + log.read()[-4000:], file=sys.stderr)
        print("screenshots in %s, the walk's files in %s" % (walk.shots, work), file=sys.stderr)
        return 1
    finally:
        walk.stop()
        # A failed walk leaves its folder (screenshots, the program's output) to look at.
        if passed and not args.keep:
            shutil.rmtree(work, ignore_errors=True)


# ---- network isolation -------------------------------------------------------------------

NAMESPACE_SETUP = (
    "ip link set lo up && "
    "ip link add walk0 type veth peer name walk1 && "
    "ip addr add {address}/24 dev walk0 && "
    "ip link set walk1 up && ip link set walk0 up"
).format(address=LAN_ADDRESS)


def namespace_command():
    """The unshare prefix that gives a private network, or None where that is not allowed."""
    if not shutil.which("unshare") or not shutil.which("ip"):
        return None
    prefix = ["unshare", "-n"] if os.geteuid() == 0 else ["unshare", "-r", "-n"]
    probe = subprocess.run(prefix + ["sh", "-c", NAMESPACE_SETUP], capture_output=True)
    return prefix if probe.returncode == 0 else None


def port_free(port):
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        try:
            probe.bind(("0.0.0.0", port))
        except OSError:
            return False
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--device-sim", required=True)
    parser.add_argument("--shots", help="folder for the screenshots")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    parser.add_argument("--isolated", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()

    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        print("skipped: %s not installed (scripts/setup.sh installs them)" % ", ".join(missing))
        return SKIP
    if args.shots:
        args.shots = os.path.abspath(args.shots)
    args.app = os.path.abspath(args.app)
    args.device_sim = os.path.abspath(args.device_sim)

    if not args.isolated:
        prefix = namespace_command()
        if prefix:
            script = [sys.executable, os.path.abspath(__file__)] + sys.argv[1:] + ["--isolated"]
            return subprocess.run(prefix + ["sh", "-c", NAMESPACE_SETUP + ' && exec "$@"',
                                            "walk"] + script).returncode
        print("no private network namespace here; the walk uses the machine's network")
    if not port_free(PORT):
        print("skipped: port %d is taken by another program" % PORT)
        return SKIP
    return run_walk(args)


if __name__ == "__main__":
    sys.exit(main())
