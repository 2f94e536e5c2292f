"""The Python package over the shared library: its types, the thin layer,
the failure reasons as exceptions, and the example in docs/."""
import ctypes
import os
import pathlib
import runpy
import subprocess

import pytest

import peldo16

REPO = pathlib.Path(__file__).resolve().parents[2]


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", str(path), "-"], check=True,
                          capture_output=True, text=True).stdout


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", str(path)], check=True, capture_output=True, text=True).stdout
    return int(next(l for l in info.splitlines() if l.startswith("Pages:")).split()[1])


@pytest.fixture
def pdf_output(tmp_path, monkeypatch):
    monkeypatch.setenv("PELDO16_PDF_OUTPUT", str(tmp_path / "out-%n.pdf"))
    monkeypatch.delenv("LPDEST", raising=False)
    return tmp_path


def test_every_export_has_its_types():
    names = ["WEP", "_KALDATEXEC", "_PLAUSI", "_TEXTLISTE", "_ABOUTBOX", "_READSTRINI", "_CHARCHG",
             "_PRNCOM", "_GETPRNS", "_GETPRN", "_PRNTEXT", "_PRNDRAW", "_PRNGOXY", "_PRNSEP"]
    for name in names:
        function = getattr(peldo16.lib, name)
        assert function.argtypes, name
    assert peldo16.lib._PRNTEXT.argtypes == [ctypes.c_int16, ctypes.c_int16, ctypes.c_char_p]
    assert peldo16.lib._ABOUTBOX.restype is None
    assert peldo16.lib._PLAUSI.restype is ctypes.c_int16


# Before any job: a job whose "end" failed stays open in the library.
def test_commands_without_a_job_are_refused():
    with pytest.raises(peldo16.PrintError, match="refused 'ff'"):
        peldo16.command("ff")


def test_a_job_prints_pages_and_answers_queries(pdf_output):
    with peldo16.Job(printer="pdf", title="Rechnung", direct=True) as job:
        job.font("arial", "f", 14)
        job.text(20, 100, "Rechnung")
        assert job.lines_left() > 20
        assert job.page() == 1
        assert job.text_width("Rechnung") > 10
        job.lf(1.5)
        x, y = job.position()
        assert y > 0
        job.new_page()
        assert job.page() == 2
        job.text(20, 100, "Zweite Seite mit Umlauten: äöü")
    pdf = pdf_output / "out-1.pdf"
    assert pdf_pages(pdf) == 2
    text = pdf_text(pdf)
    assert "Rechnung" in text and "Umlauten: äöü" in text


def test_the_failure_reason_is_raised(pdf_output, monkeypatch):
    # The output name is a folder: the job cannot be written there.
    (pdf_output / "folder.pdf").mkdir()
    monkeypatch.setenv("PELDO16_PDF_OUTPUT", str(pdf_output / "folder.pdf"))
    with pytest.raises(peldo16.PrintError) as error:
        with peldo16.Job(printer="PDF") as job:
            job.text(20, 100, "nie gedruckt")
    assert error.value.code == 1
    assert "cannot write" in error.value.reason and "folder.pdf" in error.value.reason
    assert (pdf_output / "folder.pdf").is_dir()


def test_an_unknown_printer_is_refused_with_its_name(pdf_output):
    with pytest.raises(peldo16.PrintError) as error:
        with peldo16.Job(printer="Nirgendwo") as job:
            job.text(20, 100, "x")
    assert "Nirgendwo" in str(error.value)


def test_the_example_in_docs_runs(pdf_output, monkeypatch, capsys):
    monkeypatch.chdir(pdf_output)
    monkeypatch.delenv("PELDO16_PDF_OUTPUT")
    runpy.run_path(str(REPO / "docs" / "examples" / "rechnung.py"))
    assert capsys.readouterr().out.startswith("lines left: ")
    assert "Rechnung" in pdf_text(pdf_output / "peldo16-1.pdf")


def test_an_exception_in_the_block_leaves_the_job_unprinted(pdf_output):
    with pytest.raises(ZeroDivisionError):
        with peldo16.Job(printer="PDF") as job:
            job.text(20, 100, "halb")
            1 / 0
    assert not list(pdf_output.glob("*.pdf"))
    # The next job drops it and prints only its own page.
    with peldo16.Job(printer="PDF") as job:
        job.text(20, 100, "ganz")
    assert [p.name for p in pdf_output.glob("*.pdf")] == ["out-1.pdf"]
    text = pdf_text(pdf_output / "out-1.pdf")
    assert "ganz" in text and "halb" not in text
