#!/usr/bin/python3
# The rules of PDF/A-2b and -3b that our files must keep, checked with
# pikepdf: check_pdfa.py FILE PART prints "ok", or one fault a line.
import re
import sys

import pikepdf

faults = []


def fault(why):
    faults.append(why)


def xmp_date(pdf_date):
    # D:YYYYMMDDHHmmSSZ -> YYYY-MM-DDTHH:mm:SSZ
    m = re.fullmatch(r"D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)Z", pdf_date)
    return m and "%s-%s-%sT%s:%s:%sZ" % m.groups()


def cmap_entries(stream):
    text = stream.read_bytes().decode("latin-1")
    spaces = re.findall(r"begincodespacerange\s*(.*?)endcodespacerange", text, re.S)
    lengths = {len(lo) // 2 for block in spaces for lo in re.findall(r"<([0-9A-Fa-f]+)>", block)}
    codes = set()
    for block in re.findall(r"beginbfchar\s*(.*?)endbfchar", text, re.S):
        for src, _ in re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>", block):
            codes.add(int(src, 16))
    for block in re.findall(r"beginbfrange\s*(.*?)endbfrange", text, re.S):
        for lo, hi, _ in re.findall(r"<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>\s*<([0-9A-Fa-f]+)>", block):
            codes.update(range(int(lo, 16), int(hi, 16) + 1))
    return lengths, codes


def check_font(name, font, strings):
    if font.get("/Subtype") != "/Type0":
        return fault(f"font {name}: not a Type0 font")
    cid = font.DescendantFonts[0]
    descriptor = cid.FontDescriptor
    if "/FontFile2" not in descriptor and "/FontFile3" not in descriptor:
        fault(f"font {name}: not embedded")
    if cid.get("/Subtype") == "/CIDFontType2" and "/CIDToGIDMap" not in cid:
        fault(f"font {name}: a CIDFontType2 without CIDToGIDMap")
    if "/ToUnicode" not in font:
        return fault(f"font {name}: no ToUnicode map")
    lengths, mapped = cmap_entries(font.ToUnicode)
    if len(lengths) != 1:
        return fault(f"font {name}: codes of lengths {sorted(lengths)}")
    n = lengths.pop()
    gids = None
    map_ = cid.get("/CIDToGIDMap")
    if isinstance(map_, pikepdf.Stream):
        data = map_.read_bytes()
        gids = [data[i] << 8 | data[i + 1] for i in range(0, len(data) - 1, 2)]
    for s in strings:
        if len(s) % n:
            fault(f"font {name}: a string of {len(s)} bytes in codes of {n}")
            continue
        for i in range(0, len(s), n):
            code = int.from_bytes(s[i:i + n], "big")
            if code not in mapped:
                fault(f"font {name}: code {code:#x} has no character in the ToUnicode map")
            glyph = code if gids is None else (gids[code] if code < len(gids) else 0)
            if glyph == 0:
                fault(f"font {name}: code {code:#x} shows .notdef")


def main():
    path, part = sys.argv[1], int(sys.argv[2])
    pdf = pikepdf.open(path)
    if "/Encrypt" in pdf.trailer:
        fault("encrypted")
    ids = pdf.trailer.get("/ID")
    if not ids or len(ids) != 2 or any(len(bytes(i)) != 16 for i in ids):
        fault("no /ID of two 16-byte strings")
    info = pdf.docinfo
    with pdf.open_metadata() as m:
        if m.get("pdfaid:part") != str(part) or m.get("pdfaid:conformance") != "B":
            fault(f"XMP says part {m.get('pdfaid:part')} conformance {m.get('pdfaid:conformance')}")
        pairs = [("/Title", "dc:title"), ("/Creator", "xmp:CreatorTool"), ("/Producer", "pdf:Producer")]
        for key, prop in pairs:
            if (str(info[key]) if key in info else None) != m.get(prop):
                fault(f"Info {key} and XMP {prop} differ")
        for key, prop in [("/CreationDate", "xmp:CreateDate"), ("/ModDate", "xmp:ModifyDate")]:
            if key not in info or xmp_date(str(info[key])) != m.get(prop):
                fault(f"Info {key} and XMP {prop} differ")
    intents = pdf.Root.get("/OutputIntents", [])
    if not any(i.get("/S") == "/GTS_PDFA1" and isinstance(i.get("/DestOutputProfile"), pikepdf.Stream)
               and i.DestOutputProfile.get("/N") == 3 and i.DestOutputProfile.read_bytes()[36:40] == b"acsp"
               for i in intents):
        fault("no GTS_PDFA1 output intent with an RGB ICC profile")
    for number, page in enumerate(pdf.pages, 1):
        fonts = page.Resources.get("/Font", {})
        strings = {}
        current = None
        for operands, op in pikepdf.parse_content_stream(page):
            op = str(op)
            if op == "Tf":
                current = str(operands[0])
            elif op == "Tj":
                strings.setdefault(current, []).append(bytes(operands[0]))
            elif op == "TJ":
                strings.setdefault(current, []).extend(bytes(o) for o in operands[0] if isinstance(o, pikepdf.String))
        for name, s in strings.items():
            check_font(f"{name} on page {number}", fonts[name], s)
        alpha = any("/SMask" in x for x in page.Resources.get("/XObject", {}).values())
        if alpha and page.obj.get("/Group", {}).get("/S") != "/Transparency":
            fault(f"page {number}: a picture with alpha outside a transparency group")
    names = pdf.Root.get("/Names", {}).get("/EmbeddedFiles", {}).get("/Names", [])
    specs = [names[i + 1] for i in range(0, len(names), 2)]
    if specs and part != 3:
        fault("attached files in PDF/A-2")
    af = [s.objgen for s in pdf.Root.get("/AF", [])]
    for s in specs:
        if "/AFRelationship" not in s or s.objgen not in af:
            fault(f"the attachment {s.get('/F')} is no associated file of the document")
        if "/F" not in s or "/UF" not in s or "/Subtype" not in s.EF.F:
            fault(f"the attachment {s.get('/F')} lacks F, UF or its MIME type")
    print("\n".join(faults) if faults else "ok")


main()
