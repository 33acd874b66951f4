#!/usr/bin/python3
"""Word-processor work for the Tessivo client, done by the office suite run
in the background: comparing two files into one with tracked changes, and
a PDF of a file with given page margins for printing.

  compare NEWER OLDER RESULT [--accept-first] [--accept-second]
  pdf SOURCE RESULT [LEFT_CM TOP_CM RIGHT_CM BOTTOM_CM]

Without margins the PDF keeps the document's own page layout (the preview of
Word and Excel files).

The suite runs with a profile of its own in PROFILE (environment variable
TESSIVO_OFFICE_PROFILE, else a folder beside RESULT). Each finished step is
printed as "STEP name"; a comparison ends with "CHANGES n". Errors go to
stderr with exit status 1."""
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

START_TIMEOUT_S = 60


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def step(name):
    print("STEP " + name, flush=True)


def start_office(profile):
    pipe = "tessivo_office_%d" % os.getpid()
    office = subprocess.Popen(
        ["soffice", "--headless", "--invisible", "--nologo", "--norestore", "--nodefault", "--nolockcheck",
         "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
         "--accept=pipe,name=%s;urp;" % pipe],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + START_TIMEOUT_S
    while True:
        try:
            context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except NoConnectException:
            if office.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the office suite did not start")
            time.sleep(0.1)
    desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    return office, context, desktop


def stop_office(office, desktop):
    try:
        desktop.terminate()
    except Exception:
        pass
    try:
        office.wait(timeout=10)
    except subprocess.TimeoutExpired:
        office.kill()


def load(desktop, path):
    document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(path)), "_blank", 0,
                                            (prop("Hidden", True), prop("ReadOnly", False)))
    if document is None:
        raise RuntimeError("cannot open " + path)
    return document


def dispatch(context, document, command, arguments=()):
    dispatcher = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.DispatchHelper", context)
    frame = document.getCurrentController().getFrame()
    dispatcher.executeDispatch(frame, command, "", 0, tuple(arguments))


def filter_for(path):
    extension = os.path.splitext(path)[1].lower()
    return {".docx": "MS Word 2007 XML", ".doc": "MS Word 97", ".rtf": "Rich Text Format",
            ".odt": "writer8", ".pdf": "writer_pdf_Export"}.get(extension, "writer8")


def store(document, path):
    name = filter_for(path)
    if name == "writer_pdf_Export" and document.supportsService("com.sun.star.sheet.SpreadsheetDocument"):
        name = "calc_pdf_Export"
    document.storeToURL(uno.systemPathToFileUrl(os.path.abspath(path)), (prop("FilterName", name),))


def compare(context, desktop, newer, older, result, accept_first, accept_second):
    if accept_second:
        second = load(desktop, older)
        dispatch(context, second, ".uno:AcceptAllTrackedChanges")
        accepted = os.path.splitext(result)[0] + "-accepted" + os.path.splitext(older)[1]
        store(second, accepted)
        second.close(True)
        older = accepted
        step("accept-second")
    step("documents")
    document = load(desktop, newer)
    step("open")
    document.setPropertyValue("ShowChanges", True)
    step("show-changes")
    if accept_first:
        dispatch(context, document, ".uno:AcceptAllTrackedChanges")
        step("accept-first")
    dispatch(context, document, ".uno:CompareDocuments",
             (prop("URL", uno.systemPathToFileUrl(os.path.abspath(older))),))
    step("compare")
    changes = document.getRedlines().getCount() if hasattr(document, "getRedlines") else 0
    store(document, result)
    document.close(True)
    step("done")
    print("CHANGES %d" % changes, flush=True)


def pdf(desktop, source, result, margins_cm):
    step("documents")
    document = load(desktop, source)
    step("open")
    styles = document.getStyleFamilies().getByName("PageStyles")
    for name in styles.getElementNames() if margins_cm else ():
        style = styles.getByName(name)
        left, top, right, bottom = (int(round(value * 1000)) for value in margins_cm)  # 1/100 mm
        style.LeftMargin = left
        style.TopMargin = top
        style.RightMargin = right
        style.BottomMargin = bottom
    step("margins")
    store(document, result)
    document.close(True)
    step("done")


def main(argv):
    if len(argv) < 2 or argv[1] not in ("compare", "pdf"):
        sys.stderr.write(__doc__)
        return 2
    command = argv[1]
    positional = [a for a in argv[2:] if not a.startswith("--")]
    flags = [a for a in argv[2:] if a.startswith("--")]
    result = positional[2] if command == "compare" else positional[1]
    profile = os.environ.get("TESSIVO_OFFICE_PROFILE") or os.path.join(os.path.dirname(os.path.abspath(result)),
                                                                       "office-profile")
    office, context, desktop = start_office(profile)
    try:
        step("started")
        if command == "compare":
            compare(context, desktop, positional[0], positional[1], result, "--accept-first" in flags,
                    "--accept-second" in flags)
        else:
            pdf(desktop, positional[0], result, [float(v) for v in positional[2:6]])
    finally:
        stop_office(office, desktop)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except Exception as error:  # reported to the client, which tells the user
        sys.stderr.write("%s: %s\n" % (type(error).__name__, error))
        sys.exit(1)
