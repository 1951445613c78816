#!/usr/bin/python3
"""An XDND drag source for the end-to-end drop tests: drops files or text on an X window.

Usage: drop.py WINDOW files PATH...     drops the files (as file:// URIs)
       drop.py WINDOW text TEXT         drops the text

WINDOW is the target's X window id, decimal or 0x-hexadecimal, on $DISPLAY. The source is a
window of this program's own, never mapped: it owns the XdndSelection while the drop lasts and
talks to the target with client messages, as XDND version 5 has it:

  1. XdndEnter: the source window, the version, and the data's types (up to three in the message).
  2. XdndPosition: a point inside the target (root coordinates), the action XdndActionCopy.
  3. The target's XdndStatus: whether it will take the drop.
  4. XdndDrop; the target converts the XdndSelection to the type it chose, which reaches this
     program as a SelectionRequest, answered by writing the data into the property the target
     named and sending it a SelectionNotify.
  5. The target's XdndFinished: whether it took the data.

Files are offered as text/uri-list (each path percent-encoded into a file:// URI, the URIs
separated by CR LF, as RFC 2483 has it) and, second, as text/plain;charset=utf-8 (the paths, one a
line). Text is offered as text/plain and text/plain;charset=utf-8, the same UTF-8 bytes. Prints each
step on standard output; exits with 0 once the target has finished and taken the drop, 1 when it
refused it, and 2 when a step did not come within the time limit (10 s for the whole drop) or the
target is no XDND target.
"""

import select
import sys
import time
import urllib.parse

from Xlib import X, Xatom, display
from Xlib.protocol import event

VERSION = 5
LIMIT = 10.0  # seconds for the whole drop


def say(line):
    print(line, flush=True)


def fail(why, status=2):
    say("drop.py: " + why)
    sys.exit(status)


def main():
    if len(sys.argv) < 4 or sys.argv[2] not in ("files", "text"):
        fail("usage: drop.py WINDOW files PATH... | drop.py WINDOW text TEXT")
    target_id = int(sys.argv[1], 0)
    if sys.argv[2] == "files":
        paths = sys.argv[3:]
        # file:// URIs of absolute paths: every byte outside the unreserved set and "/" escaped.
        uris = ["file://" + urllib.parse.quote(p.encode("utf-8", "surrogateescape"), safe="/")
                for p in paths]
        offers = {
            "text/uri-list": "".join(u + "\r\n" for u in uris).encode("ascii"),
            "text/plain;charset=utf-8": "\n".join(paths).encode("utf-8", "surrogateescape"),
        }
    else:
        data = sys.argv[3].encode("utf-8", "surrogateescape")
        offers = {"text/plain": data, "text/plain;charset=utf-8": data}

    deadline = time.monotonic() + LIMIT
    d = display.Display()
    atom = d.intern_atom
    root = d.screen().root
    target = d.create_resource_object("window", target_id)

    # The target says which XDND version it speaks in its XdndAware property.
    aware = target.get_full_property(atom("XdndAware"), Xatom.ATOM)
    if aware is None or len(aware.value) == 0:
        fail("window 0x%x has no XdndAware property" % target_id)
    version = min(VERSION, int(aware.value[0]))
    say("target 0x%x speaks XDND %d" % (target_id, aware.value[0]))

    source = root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    selection = atom("XdndSelection")
    source.set_selection_owner(selection, X.CurrentTime)
    types = [atom(name) for name in offers]
    names = {atom(name): name for name in offers}

    def send(message, data):
        ev = event.ClientMessage(window=target, client_type=atom(message),
                                 data=(32, data + [0] * (5 - len(data))))
        target.send_event(ev, event_mask=X.NoEventMask)
        d.flush()

    def wait_for(what, handle):
        """Handles events until handle(ev) gives something other than None; gives that."""
        while True:
            while d.pending_events():
                ev = d.next_event()
                if ev.type == X.SelectionRequest:
                    answer(ev)
                    continue
                result = handle(ev)
                if result is not None:
                    return result
            left = deadline - time.monotonic()
            if left <= 0:
                fail("no %s within %.0f s" % (what, LIMIT))
            select.select([d.fileno()], [], [], left)

    def answer(ev):
        """Gives the requestor the data in the type it asked for, or refuses (property None)."""
        name = names.get(ev.target)
        prop = ev.property if ev.property != X.NONE else ev.target
        if ev.selection == selection and name is not None:
            ev.requestor.change_property(prop, ev.target, 8, offers[name])
            say("gave %d bytes as %s" % (len(offers[name]), name))
        else:
            prop = X.NONE
            say("refused a request for %s" % d.get_atom_name(ev.target))
        notify = event.SelectionNotify(time=ev.time, requestor=ev.requestor,
                                       selection=ev.selection, target=ev.target, property=prop)
        ev.requestor.send_event(notify, event_mask=X.NoEventMask)
        d.flush()

    def client_message(name):
        def handle(ev):
            if ev.type == X.ClientMessage and ev.client_type == atom(name):
                return ev.data[1]
            return None
        return handle

    # XdndEnter: more than three types would go into the source's XdndTypeList instead (bit 0).
    send("XdndEnter", [source.id, version << 24] + types[:3])
    say("sent XdndEnter with " + ", ".join(offers))
    # A point well inside the target, in root coordinates.
    where = target.translate_coords(root, 0, 0)
    x, y = -where.x + 10, -where.y + 10
    send("XdndPosition", [source.id, 0, (x << 16) | y, X.CurrentTime, atom("XdndActionCopy")])
    say("sent XdndPosition at %d,%d" % (x, y))
    status = wait_for("XdndStatus", client_message("XdndStatus"))
    accepts = status[1] & 1
    say("XdndStatus: %s" % ("accepts" if accepts else "refuses"))
    if not accepts:
        send("XdndLeave", [source.id])
        fail("the target refuses the drop", 1)
    send("XdndDrop", [source.id, 0, X.CurrentTime])
    say("sent XdndDrop")
    finished = wait_for("XdndFinished", client_message("XdndFinished"))
    taken = finished[1] & 1
    say("XdndFinished: %s" % ("taken" if taken else "not taken"))
    source.destroy()
    d.close()
    sys.exit(0 if taken else 1)


if __name__ == "__main__":
    main()
