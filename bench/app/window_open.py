#!/usr/bin/env python3
"""Window opening from the command line under one X server: each program is launched on a file
and timed until the process has been idle (no CPU time used by any of its threads) for 300 ms;
its peak resident memory is read then. Prints each figure and the ratios against the peers.

  window_open.py --ours PATH --bare PATH [--kate PATH] --work DIR [--runs N] [--startup-only]
                 [--xml DIR]
With --xml, the engine benchmark's 100 MB records files in DIR (plain and with a document type)
are opened instead: launch to idle, peak, and resident memory once the root is expanded.
The X server is the one in DISPLAY; every launch gets a fresh HOME under DIR.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

QUIET = 0.3


def activity(pid):
    """(CPU ticks of the process, whether any of its threads is running now); None once gone.
    The ticks are coarse (10 ms); a thread seen running marks the moments between them."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        ticks = int(fields[11]) + int(fields[12])
    except (FileNotFoundError, ProcessLookupError, IndexError):
        return None
    running = False
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/stat") as stat:
                    if stat.read().rsplit(")", 1)[1].split()[0] == "R":
                        running = True
                        break
            except (FileNotFoundError, ProcessLookupError, IndexError):
                pass
    except FileNotFoundError:
        return None
    return ticks, running


def status_mib(pid, field):
    """A memory figure of /proc/PID/status (VmHWM: the peak, VmRSS: now), in MiB."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024
    except FileNotFoundError:
        pass
    return float("nan")


def peak_mib(pid):
    return status_mib(pid, "VmHWM")


def wait_idle(proc, since, timeout=120.0):
    """Seconds from since until the last CPU use before QUIET seconds without any; None on exit."""
    last_ticks = None
    last_active = time.monotonic()
    while True:
        now = time.monotonic()
        seen = activity(proc.pid)
        if seen is None or proc.poll() is not None:
            return None
        ticks, running = seen
        if running or ticks != last_ticks:
            last_ticks, last_active = ticks, now
        elif now - last_active >= QUIET:
            return last_active - since
        if now - since > timeout:
            return float("inf")
        time.sleep(0.001)


def fresh_env(work):
    home = tempfile.mkdtemp(dir=work, prefix="home.")
    run = os.path.join(home, "run")
    os.mkdir(run, 0o700)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/.config", XDG_DATA_HOME=f"{home}/.local/share",
               XDG_CACHE_HOME=f"{home}/.cache", XDG_RUNTIME_DIR=run)
    return env, home


def launch(command, work):
    env, home = fresh_env(work)
    start = time.monotonic()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    return proc, start, home


def finish(proc, home):
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    shutil.rmtree(home, ignore_errors=True)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.split()


def windows_of(proc):
    return xdotool("search", "--all", "--onlyvisible", "--pid", str(proc.pid))


def dark_samples(window):
    """Dark pixels (every fourth in each direction) in the middle of a window: text on show."""
    shot = subprocess.run(["xwd", "-silent", "-id", window], capture_output=True).stdout
    if len(shot) < 100:
        return 0
    field = lambda i: int.from_bytes(shot[4 * i:4 * i + 4], "big")
    header, width, height = field(0), field(4), field(5)
    order, bits, stride, colours = field(7), field(11), field(12), field(19)
    if bits != 32:
        return 0
    data = memoryview(shot)[header + 12 * colours:]
    red, blue = (2, 0) if order == 0 else (1, 3)
    dark = 0
    for y in range(int(height * 0.2), int(height * 0.85), 4):
        row = data[y * stride:(y + 1) * stride]
        for x in range(int(width * 0.12), int(width * 0.9), 4):
            at = 4 * x
            if row[at + red] < 100 and row[at + 1] < 100 and row[at + blue] < 100:
                dark += 1
    return dark


def wait_visible(window, since, timeout=60.0):
    """Seconds from since until the window shows text."""
    while time.monotonic() - since < timeout:
        if dark_samples(window) > 150:
            return time.monotonic() - since
        time.sleep(0.01)
    return float("inf")


def visible_after_launch(command, work):
    """(seconds from launch until the window is there, seconds from then until it shows text)."""
    proc, start, home = launch(command, work)
    try:
        while proc.poll() is None and time.monotonic() - start < 30:
            shown = windows_of(proc)
            if shown:
                appeared = time.monotonic()
                return appeared - start, wait_visible(shown[-1], appeared)
            time.sleep(0.01)
        return float("nan"), float("nan")
    finally:
        finish(proc, home)


def window_there(command, work):
    """Seconds from launch until the program has a window on show."""
    proc, start, home = launch(command, work)
    try:
        while proc.poll() is None and time.monotonic() - start < 30:
            if windows_of(proc):
                return time.monotonic() - start
            time.sleep(0.002)
        return float("nan")
    finally:
        finish(proc, home)


def open_time(command, work, runs):
    """Best of runs: (seconds to idle, peak MiB)."""
    best = None
    for _ in range(runs):
        proc, start, home = launch(command, work)
        idle = wait_idle(proc, start)
        peak = peak_mib(proc.pid)
        finish(proc, home)
        if idle is None:
            idle = float("nan")
        if best is None or idle < best[0]:
            best = (idle, peak)
    return best


def press_return(proc, window):
    """Return into window (the large-file question), once it has the focus; the moment pressed.
    The key goes to the focus, not to the window by name: the question closes on the press, and
    xdotool then fails before the release of a key sent to a window gone, which leaves the key
    held in the X server, repeating into the editor."""
    xdotool("windowfocus", "--sync", window)
    for _ in range(100):
        if xdotool("getwindowfocus") == [window]:
            break
        time.sleep(0.01)
    pressed = time.monotonic()
    xdotool("key", "Return")
    return pressed


def past_question(proc, start):
    """Launched on a file past the large-file question: waits until it is up and answers Open.
    (the question's window or None, the moment Open was pressed)."""
    wait_idle(proc, start)
    shown = windows_of(proc)
    if not shown:
        return None, float("nan")
    # The editor stays unseen until the text is there: the question is the last window.
    question = shown[-1]
    return question, press_return(proc, question)


def editor_window(proc, question, timeout=30.0):
    """The window other than the question, once one is on show."""
    since = time.monotonic()
    while time.monotonic() - since < timeout:
        others = [window for window in windows_of(proc) if window != question]
        if others:
            return others[0]
        time.sleep(0.005)
    return None


def answered_open(command, work, runs):
    """Our large-file question: (seconds from pressing Open until the text shows, until idle,
    from launch until idle with the time the question waited for its answer left out, peak MiB),
    the run that was idle first."""
    best = (float("inf"), float("inf"), float("inf"), float("nan"))
    for _ in range(runs):
        proc, start, home = launch(command, work)
        asked = wait_idle(proc, start)
        question, pressed = past_question(proc, start)
        if question is None:
            finish(proc, home)
            return float("nan"), float("nan"), float("nan"), float("nan")
        editor = editor_window(proc, question)
        visible = wait_visible(editor, pressed) if editor else float("inf")
        idle = wait_idle(proc, pressed)
        peak = peak_mib(proc.pid)
        lost = question in windows_of(proc)  # the question is still up: the press was lost
        finish(proc, home)
        if idle is not None and asked is not None and not lost:
            best = min(best, (visible, idle, asked + idle, peak), key=lambda figures: figures[1])
    return best


def main_thread_answer(proc, since, quiet=0.03, timeout=30.0):
    """Seconds from since until the main thread last ran before quiet seconds without running:
    how long it took to answer an input (xdotool's own start included). Background threads and
    the strip's refresh 100 ms later are left out."""
    stat = f"/proc/{proc.pid}/task/{proc.pid}/stat"
    last_active = since
    last_ticks = None
    while True:
        now = time.monotonic()
        try:
            with open(stat) as source:
                fields = source.read().rsplit(")", 1)[1].split()
        except (FileNotFoundError, ProcessLookupError):
            return float("nan")
        ticks = int(fields[11]) + int(fields[12])
        if fields[0] == "R" or ticks != last_ticks:
            last_active, last_ticks = now, ticks
        elif now - last_active >= quiet:
            return last_active - since
        if now - since > timeout:
            return float("inf")
        time.sleep(0.0005)


def key_at_end(command, work, question=False):
    """After the window settles (past the large-file question when there is one): Ctrl+End,
    then typed keys; the longest main-thread answer."""
    proc, start, home = launch(command, work)
    try:
        if question:
            asked, pressed = past_question(proc, start)
            if asked is None:
                return float("nan")
            wait_idle(proc, pressed)
        else:
            wait_idle(proc, start)
        shown = windows_of(proc)
        if not shown:
            return float("nan")
        xdotool("windowfocus", "--sync", shown[0])
        xdotool("key", "ctrl+End")
        wait_idle(proc, time.monotonic())
        figures = []
        for key in ("x", "y", "z", "BackSpace"):
            pressed = time.monotonic()
            xdotool("key", key)
            figures.append(main_thread_answer(proc, pressed))
        return max(figures)
    finally:
        finish(proc, home)


def keys_in_use(command, work, runs=2):
    """Past the large-file question, once settled: the longest main-thread answer of each group of
    keys at the end of the text, the best of runs launches (a timer of the program's own that
    wakes just after a key lengthens its answer). The find field is timed from its second key:
    the first key of a search and the one that empties the field show or hide its clear button,
    which Qt fades for 160 ms, and the fade's frames would count as the answer."""
    best = {}
    for _ in range(runs):
        for group, answer in keys_in_use_once(command, work).items():
            best[group] = min(best.get(group, float("inf")), answer)
    return best


def keys_in_use_once(command, work):
    proc, start, home = launch(command, work)
    longest = {}
    try:
        asked, pressed = past_question(proc, start)
        if asked is None:
            return longest
        wait_idle(proc, pressed)
        shown = windows_of(proc)
        if not shown:
            return longest
        window = shown[0]
        xdotool("windowfocus", "--sync", window)

        def keys(group, *names):
            for name in names:
                wait_idle(proc, time.monotonic())
                pressed = time.monotonic()
                xdotool("key", name)
                longest[group] = max(longest.get(group, 0.0), main_thread_answer(proc, pressed))
            wait_idle(proc, time.monotonic())

        keys("scrolling: Ctrl+End, Page Up/Down, Ctrl+Home", "ctrl+End", "Prior", "Prior", "Next", "Next", "ctrl+Home",
             "ctrl+End")
        keys("typing at the end", "x", "y", "z", "BackSpace")
        keys("find: Ctrl+F", "ctrl+f")
        xdotool("key", "d")
        keys("find: typing in the field, Return, Shift+Return, Ctrl+G", "o", "l", "o", "r", "Return", "Return",
             "shift+Return", "ctrl+g", "BackSpace", "BackSpace")
        # Back into the text with a click, the bar still open: each key counts the matches again.
        geometry = dict(line.strip().split(": ", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", window], capture_output=True, text=True).stdout.splitlines()[1:])
        width, height = (int(v) for v in geometry["Geometry"].split("x"))
        xdotool("mousemove", "--window", window, str(width // 2), str(height // 2), "click", "1")
        keys("typing at the end with the find bar open", "ctrl+End", "x", "y", "BackSpace", "BackSpace")
        return longest
    finally:
        finish(proc, home)


def sigterm_answer(command, work, moments):
    """The longest time from SIGTERM until the program answered it, the signal sent at each
    moment after launch: it has exited, or it shows a new window (what it asks before quitting
    while a task runs)."""
    longest = 0.0
    for moment in moments:
        proc, start, home = launch(command, work)
        time.sleep(max(0.0, start + moment - time.monotonic()))
        before = set(windows_of(proc))
        sent = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        answered = float("inf")
        while time.monotonic() - sent < 30:
            if proc.poll() is not None or set(windows_of(proc)) - before:
                answered = time.monotonic() - sent
                break
            time.sleep(0.005)
        longest = max(longest, answered)
        finish(proc, home)
    return longest


def xml_open(command, work, runs):
    """Best of runs: (seconds to idle, peak MiB at idle, resident MiB once a click on the root and
    Right have listed its children and the program is idle again)."""
    best = None
    for _ in range(runs):
        proc, start, home = launch(command, work)
        try:
            idle = wait_idle(proc, start)
            peak = peak_mib(proc.pid)
            shown = windows_of(proc)
            expanded = float("nan")
            if idle is not None and shown:
                # The root is the tree's first row at the window's default size.
                xdotool("windowfocus", "--sync", shown[0])
                xdotool("mousemove", "--window", shown[0], "100", "105", "click", "1")
                wait_idle(proc, time.monotonic())
                xdotool("key", "Right")
                wait_idle(proc, time.monotonic())
                expanded = status_mib(proc.pid, "VmRSS")
        finally:
            finish(proc, home)
        if idle is None:
            idle = float("nan")
        if best is None or idle < best[0]:
            best = (idle, peak, expanded)
    return best


def xml_cases(args, show):
    plain = None
    for variant in ("", "type-", "subset-", "entity-"):
        path = os.path.join(args.xml, f"records-{variant}100mb.xml")
        if not os.path.exists(path):
            continue
        idle, peak, expanded = xml_open([args.ours, path], args.work, args.runs)
        name = os.path.basename(path)
        show(f"{name}: launch to idle", idle)
        if plain is None and not variant:
            plain = idle
        elif plain:
            show(f"{name}: launch to idle over the plain file's (goal <= 1.2)", idle / plain, "x")
        show(f"{name}: peak memory at idle", peak, "MiB")
        show(f"{name}: resident with the root expanded (goal <= 512)", expanded, "MiB")


def make_inputs(work, tiny_only=False):
    import random
    rng = random.Random(7)
    words = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore "
             "et dolore magna aliqua été über façade naïve").split()

    def line(length):
        parts, size = [], 0
        while size < length:
            word = rng.choice(words)
            parts.append(word)
            size += len(word) + 1
        return " ".join(parts)[:length]

    files = {}

    def write(name, text):
        path = os.path.join(work, name)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)
        files[name] = path

    write("tiny.txt", "hello\n")
    if tiny_only:
        return files
    prose = []
    size = 0
    while size < 9 * 1024 * 1024:
        prose.append(line(79))
        size += len(prose[-1].encode()) + 1
    write("prose-9mib.txt", "\n".join(prose) + "\n")
    write("large-25mb.txt", "\n".join(line(79) for _ in range(25 * 1000 * 1000 // 80)) + "\n")
    write("large-30mb.txt", "\n".join(line(79) for _ in range(30 * 1000 * 1000 // 80)) + "\n")
    write("one-line-2mb.txt", line(2_000_000))
    write("one-line-10mb.txt", line(10_000_000))
    write("lines-2000-20mb.txt", "\n".join(line(1999) for _ in range(10_000)) + "\n")
    return files


def text_by_size(args, files, runs, tiny_ours, show, prose=True, large=True):
    """The 9 MiB prose over the 6-byte file, and the 30 MB text past the question, against kate."""
    ours = lambda f: [args.ours, files[f]]
    kate = lambda f: [args.kate, "--new", files[f]]
    if prose:
        prose_ours = open_time(ours("prose-9mib.txt"), args.work, runs)
        show("9 MiB prose: ours", prose_ours[0])
        show("9 MiB prose content cost (over tiny): ours", prose_ours[0] - tiny_ours[0])
        show("9 MiB prose peak memory: ours", prose_ours[1], "MiB")
        if args.kate:
            # kate's own start varies by half a second from launch to launch: more runs, best of each.
            tiny_kate = open_time(kate("tiny.txt"), args.work, max(runs, 6))
            prose_kate = open_time(kate("prose-9mib.txt"), args.work, max(runs, 6))
            show("start-up, 6-byte file: kate", tiny_kate[0])
            show("9 MiB prose: kate", prose_kate[0])
            show("9 MiB prose content cost (over tiny): kate", prose_kate[0] - tiny_kate[0])
            show("9 MiB prose peak memory: kate", prose_kate[1], "MiB")
            show("content cost ratio ours / kate (goal <= 1)",
                 (prose_ours[0] - tiny_ours[0]) / max(1e-3, prose_kate[0] - tiny_kate[0]), "x")
    if large:
        # kate asks nothing before a large file; ours is timed from launch without the question's wait.
        _, answered, opened, peak = answered_open(ours("large-30mb.txt"), args.work, runs)
        show("30 MB text: ours, from Open at the question until idle", answered)
        show("30 MB text: ours, launch to idle without the question's wait", opened)
        show("30 MB text: ours, peak memory", peak, "MiB")
        if args.kate:
            large_kate = open_time(kate("large-30mb.txt"), args.work, max(runs, 6))
            show("30 MB text: kate, launch to idle", large_kate[0])
            show("30 MB text: kate, peak memory", large_kate[1], "MiB")
            show("30 MB text time ratio ours / kate (goal <= 1)", opened / large_kate[0], "x")
            show("30 MB text peak ratio ours / kate (goal <= 1)", peak / large_kate[1], "x")
        for group, answer in keys_in_use(ours("large-30mb.txt"), args.work).items():
            show(f"30 MB text: ours, {group}, longest main-thread answer (goal <= 0.05)", answer)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ours", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--kate")
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--startup-only", action="store_true", help="the 6-byte start-up case alone")
    parser.add_argument("--text-by-size", action="store_true",
                        help="the 6-byte, 9 MiB and 30 MB texts alone, against kate")
    parser.add_argument("--xml", help="a folder of the engine benchmark's generated XML files")
    args = parser.parse_args()
    if args.xml:
        xml_cases(args, lambda label, figure, unit="s": print(
            f"{label:<72} {figure:8.3f} {unit}" if unit in ("s", "x") else f"{label:<72} {figure:8.1f} {unit}", flush=True))
        return
    files = make_inputs(args.work, args.startup_only)
    ours = lambda f: [args.ours, files[f]]
    bare = lambda f: [args.bare, files[f]]
    kate = lambda f: [args.kate, "--new", files[f]]
    runs = args.runs

    def show(label, figure, unit="s"):
        print(f"{label:<58} {figure:8.3f} {unit}" if unit == "s" else f"{label:<58} {figure:8.1f} {unit}")
        sys.stdout.flush()

    tiny_ours = open_time(ours("tiny.txt"), args.work, runs)
    tiny_bare = open_time(bare("tiny.txt"), args.work, runs)
    show("start-up, 6-byte file: ours", tiny_ours[0])
    show("start-up, 6-byte file: bare Qt 6 window", tiny_bare[0])
    show("start-up ratio ours / bare (goal <= 2)", tiny_ours[0] / tiny_bare[0], "x")
    show("start-up peak memory: ours (goal <= 45)", tiny_ours[1], "MiB")
    show("start-up peak memory: bare Qt 6 window", tiny_bare[1], "MiB")
    # When the window is mapped, apart from the work that follows it until idle (six
    # characters are too few for the text-on-screen probe).
    if args.text_by_size:
        text_by_size(args, files, runs, tiny_ours, show)
        return
    shown_ours = min(window_there(ours("tiny.txt"), args.work) for _ in range(runs))
    shown_bare = min(window_there(bare("tiny.txt"), args.work) for _ in range(runs))
    show("start-up, launch until the window is there: ours", shown_ours)
    show("start-up, launch until the window is there: bare Qt 6 window", shown_bare)
    if args.startup_only:
        return

    text_by_size(args, files, runs, tiny_ours, show, large=False)
    prose_bare = open_time(bare("prose-9mib.txt"), args.work, runs)
    show("9 MiB prose: bare Qt 6 window", prose_bare[0])

    visible, idle, _, _ = answered_open(ours("large-25mb.txt"), args.work, runs)
    show("25 MB text, from Open at the question until text shows (goal <= 1.0)", visible)
    show("25 MB text, from Open at the question until idle", idle)
    text_by_size(args, files, runs, tiny_ours, show, prose=False)
    for name in ("one-line-2mb.txt", "one-line-10mb.txt", "lines-2000-20mb.txt"):
        if name == "lines-2000-20mb.txt":  # past the large-file question
            visible, idle, _, _ = answered_open(ours(name), args.work, runs)
            show(f"{name}: ours, from Open at the question until text shows (goal <= 1.0)", visible)
            show(f"{name}: ours, from Open at the question until idle", idle)
        else:
            appeared, visible = visible_after_launch(ours(name), args.work)
            show(f"{name}: ours, launch until the window is there", appeared)
            show(f"{name}: ours, from the window until text shows (goal <= 1.0)", visible)
            opened = open_time(ours(name), args.work, runs)
            show(f"{name}: ours, launch to idle", opened[0])
            show(f"{name}: ours, peak memory", opened[1], "MiB")
        show(f"{name}: ours, key at the line's end, main thread's answer (goal <= 0.05)",
             key_at_end(ours(name), args.work, question=name == "lines-2000-20mb.txt"))
        show(f"{name}: ours, longest SIGTERM answer while opening",
             sigterm_answer(ours(name), args.work, (0.15, 0.3, 0.5, 0.8, 1.2)))
    for name in ("one-line-2mb.txt", "lines-2000-20mb.txt"):
        proc, start, home = launch(bare(name), args.work)
        idle = wait_idle(proc, start, timeout=30)
        finish(proc, home)
        show(f"{name}: bare Qt 6 window, launch to idle (30 s at most)", idle if idle is not None else float("nan"))


if __name__ == "__main__":
    main()
