#!/usr/bin/python3
# Listens as a screen reader does: inside a session bus of its own (dbus-run-session) it starts
# a display and the accessibility bus, runs the probe named as its argument with the bridge on,
# tells it "go" once the probe's application is on the bus, and prints one line per event the
# probe sends: "EVENT ROLE "NAME" | DESCRIPTION", after the probe's own lines ("right", "left").
import os
import subprocess
import sys
import time

probe_path = sys.argv[1]
read_end, write_end = os.pipe()
xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '800x600x24', '-nolisten', 'tcp'],
                        pass_fds=[write_end], stderr=subprocess.DEVNULL)
os.close(write_end)
display = b''
while not display.endswith(b'\n'):
    chunk = os.read(read_end, 16)
    if not chunk:
        break
    display += chunk
if not display.strip():
    print('SKIP the display did not start')
    sys.exit(0)
os.environ['DISPLAY'] = ':' + display.decode().strip()
launcher = subprocess.Popen(['/usr/libexec/at-spi-bus-launcher', '--launch-immediately'],
                            stderr=subprocess.DEVNULL)
time.sleep(0.5)

import pyatspi  # noqa: E402  (the bus must be up first)
from gi.repository import GLib  # noqa: E402

environment = dict(os.environ, QT_QPA_PLATFORM='xcb', QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1',
                   QT_ACCESSIBILITY='1')
probe = subprocess.Popen([probe_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=environment,
                         text=True)
os.set_blocking(probe.stdout.fileno(), False)
state = {'done': False, 'told': False, 'started': time.monotonic(), 'seen': 0.0}


def from_probe(accessible):
    try:
        return accessible.get_process_id() == probe.pid
    except Exception:
        return False


def drain():
    # The probe's own lines first, so that each event follows the key that sent it.
    line = probe.stdout.readline()
    while line:
        print(line.strip(), flush=True)
        if line.strip() == 'done':
            state['done'] = True
        line = probe.stdout.readline()


def on_event(event):
    drain()
    source = event.source
    if not source or not from_probe(source):
        return
    try:
        role = source.getRoleName()
        name = source.name
        description = source.description
    except Exception:
        role, name, description = '?', '?', '?'
    detail = '' if not event.type.startswith('object:state-changed') else ' %d' % event.detail1
    print('%s%s %s "%s" | %s' % (event.type, detail, role, name, description), flush=True)


def tick():
    drain()
    if state['done']:
        pyatspi.Registry.stop()
        return False
    if probe.poll() is not None or time.monotonic() - state['started'] > 40:
        pyatspi.Registry.stop()
        return False
    if not state['told']:
        desktop = pyatspi.Registry.getDesktop(0)
        present = any(app is not None and from_probe(app) for app in desktop)
        if present and not state['seen']:
            state['seen'] = time.monotonic()
        if state['seen'] and time.monotonic() - state['seen'] > 1.0:
            state['told'] = True
            probe.stdin.write('go\n')
            probe.stdin.flush()
    return True


pyatspi.Registry.registerEventListener(on_event, 'focus:', 'object:state-changed',
                                       'object:property-change:accessible-name',
                                       'object:property-change:accessible-description',
                                       'object:active-descendant-changed')
GLib.timeout_add(50, tick)
pyatspi.Registry.start()
for process in (probe, launcher, xvfb):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
