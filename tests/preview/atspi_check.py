"""Reads the library's windows through the accessibility bus (at-spi) as a
screen reader does, and compares each control's role and name with a table.
Usage: atspi_check.py WINDOW_TITLE TABLE_NAME; exits 1 on a difference."""
import sys
import time

import pyatspi

# (role, name) that must be found in the window, by table.
TABLES = {
    "preview": [
        (pyatspi.ROLE_FRAME, "Seitenansicht"),
        (pyatspi.ROLE_PUSH_BUTTON, "erste Seite"),
        (pyatspi.ROLE_PUSH_BUTTON, "vorherige Seite"),
        (pyatspi.ROLE_PUSH_BUTTON, "nächste Seite"),
        (pyatspi.ROLE_PUSH_BUTTON, "letzte Seite"),
        (pyatspi.ROLE_PUSH_BUTTON, "gehe zu Seite..."),
        (pyatspi.ROLE_PUSH_BUTTON, "Drucken"),
        (pyatspi.ROLE_PUSH_BUTTON, "Schliessen"),
        (pyatspi.ROLE_COMBO_BOX, "Zoom"),
        (pyatspi.ROLE_SCROLL_BAR, "Zoomstufe"),
        (pyatspi.ROLE_IMAGE, "Seite 1 von 2"),
        (pyatspi.ROLE_LABEL, "Seite: 1 von 2"),
    ],
    "calendar": [
        (pyatspi.ROLE_DIALOG, "Kalender"),
        (pyatspi.ROLE_PUSH_BUTTON, "Ein Jahr zurück"),
        (pyatspi.ROLE_PUSH_BUTTON, "Einen Monat zurück"),
        (pyatspi.ROLE_PUSH_BUTTON, "Einen Monat vor"),
        (pyatspi.ROLE_PUSH_BUTTON, "Ein Jahr vor"),
        (pyatspi.ROLE_PUSH_BUTTON, "Ok"),
        (pyatspi.ROLE_PUSH_BUTTON, "Heute"),
        (pyatspi.ROLE_PUSH_BUTTON, "Abbruch"),
        (pyatspi.ROLE_LABEL, "Dezember, 1996"),
        (pyatspi.ROLE_TABLE, "Kalender Dezember, 1996"),
        (pyatspi.ROLE_TABLE_CELL, "24"),
    ],
    "about": [
        (pyatspi.ROLE_DIALOG, "Info"),
        (pyatspi.ROLE_PUSH_BUTTON, "OK"),
        (pyatspi.ROLE_LABEL, "Buchhaltung"),
        (pyatspi.ROLE_LABEL, "Nr. 4711"),
    ],
    "list": [
        (pyatspi.ROLE_DIALOG, "Anreden"),
        (pyatspi.ROLE_TEXT, "Text eingeben"),
        (pyatspi.ROLE_LIST, "Liste"),
        (pyatspi.ROLE_PUSH_BUTTON, "Abbruch"),
    ],
}


def walk(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    for i in range(node.childCount):
        try:
            yield from walk(node.getChildAtIndex(i), depth + 1)
        except Exception:
            pass


def find_window(title, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for window in app:
                if window is not None and window.name == title:
                    return window
        time.sleep(0.3)
    return None


def main():
    title, table = sys.argv[1], sys.argv[2]
    window = find_window(title)
    if window is None:
        print("atspi: no window", title)
        return 1
    found = {(n.getRole(), n.name) for n in walk(window)}
    failed = 0
    for role, name in TABLES[table]:
        if (role, name) not in found:
            print(f"atspi: {table}: missing {pyatspi.Role(role)} {name!r}")
            failed += 1
    unnamed = [str(n.getRole()) for n in walk(window)
               if n.getState().contains(pyatspi.STATE_SHOWING) and n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_SCROLL_BAR, pyatspi.ROLE_COMBO_BOX,
                                  pyatspi.ROLE_IMAGE, pyatspi.ROLE_TABLE) and not n.name]
    for role in unnamed:
        print(f"atspi: {table}: an unnamed {role}")
        failed += 1
    if table == "preview":
        image = next(n for n in walk(window) if n.getRole() == pyatspi.ROLE_IMAGE)
        text = image.queryText().getText(0, -1)
        if text != "Rechnung Nr. 17":
            print(f"atspi: the page's text is {text!r}")
            failed += 1
    if table == "calendar":
        grid = next(n for n in walk(window) if n.getRole() == pyatspi.ROLE_TABLE)
        t = grid.queryTable()
        cell = t.getAccessibleAt(3, 2)
        states = cell.getState()
        if cell.name != "24" or not states.contains(pyatspi.STATE_SELECTED):
            print(f"atspi: the selected day is not 24 at row 4, column 3: {cell.name!r}")
            failed += 1
        if t.nColumns != 7 or t.nRows != 6:
            print(f"atspi: the table is {t.nRows}x{t.nColumns}")
            failed += 1
    print(f"atspi: {table}: {len(TABLES[table]) - failed} of {len(TABLES[table])} as expected" if not failed
          else f"atspi: {table}: {failed} differences")
    return 1 if failed else 0


sys.exit(main())
