"""The Python package over the shared library: its types, the thin layer,
the failure reasons as exceptions, and the example in docs/."""
import ctypes
import inspect
import io
import os
import pathlib
import runpy
import shutil
import socket
import subprocess
import sys
import tempfile

import pytest

import peldo16

REPO = pathlib.Path(__file__).resolve().parents[2]


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", str(path), "-"], check=True,
                          capture_output=True, text=True).stdout


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", str(path)], check=True, capture_output=True, text=True).stdout
    return int(next(l for l in info.splitlines() if l.startswith("Pages:")).split()[1])


@pytest.fixture(autouse=True, scope="session")
def private_runtime_dir(tmp_path_factory):
    # Without one, Qt makes TMPDIR/runtime-USER and leaves it there.
    if "XDG_RUNTIME_DIR" not in os.environ:
        run = tmp_path_factory.mktemp("run")
        run.chmod(0o700)
        os.environ["XDG_RUNTIME_DIR"] = str(run)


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


# Without a display nobody sees a recorded job's preview: the job is not
# passed off as done.
def test_a_recorded_job_without_a_display_raises(pdf_output):
    with pytest.raises(peldo16.PrintError) as error:
        with peldo16.Job(printer="PDF", direct=False) as job:
            job.text(20, 100, "Rechnung")
    assert error.value.code == peldo16.NO_DISPLAY
    assert "no display" in error.value.reason
    assert not list(pdf_output.glob("*.pdf"))


# A strict job sends no line that does other than it seems.
def test_a_strict_job_refuses_lines_that_do_other_than_they_seem(pdf_output):
    for line in ["fnot;arial;f;14", "lf;zwei", "T;20;abc;x"]:
        with peldo16.Job(printer="PDF", strict=True) as job:
            with pytest.raises(peldo16.PrintError) as error:
                job.command(line)
            assert error.value.code == peldo16.LINE_FINDING
            assert error.value.reason
            job.command("T;10;100;gut")
    with pytest.raises(peldo16.PrintError, match="is not installed"):
        with peldo16.Job(printer="PDF", strict=True) as job:
            job.font("Arialx", "", 12)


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


def test_the_printers_and_the_default_are_the_librarys(pdf_output, monkeypatch):
    monkeypatch.setenv("PRINTER", "pdf")
    assert peldo16.printers()[-1] == "PDF"
    assert peldo16.default_printer() == ("PDF", "named by PRINTER")
    monkeypatch.setenv("PRINTER", "Nirgendwo")
    name, why = peldo16.default_printer()
    assert name is None and "PRINTER names 'Nirgendwo', which is not installed" in why


def test_a_print_server_that_does_not_answer_fails_within_the_jobs_limit(tmp_path):
    # A server that takes connections and never answers: the kernel's
    # backlog completes them, nobody reads. A process of its own, as the
    # spooler's library keeps the first server it was pointed at.
    script = ("import os, peldo16\n"
              "try:\n"
              "    with peldo16.Job(printer='office', timeout=1) as job:\n"
              "        job.text_out(20, 'x')\n"
              "except peldo16.PrintError as e:\n"
              "    print(e.code, e.reason)\n"
              "try:\n"
              "    os.environ['PELDO16_CUPS_TIMEOUT'] = '1'\n"
              "    peldo16.printers()\n"
              "except peldo16.PrintError as e:\n"
              "    print(e.code, e.reason)\n")
    with socket.socket() as quiet:
        quiet.bind(("127.0.0.1", 0))
        quiet.listen(64)
        address = "127.0.0.1:%d" % quiet.getsockname()[1]
        env = dict(os.environ, CUPS_SERVER=address, PELDO16_PDF_OUTPUT=str(tmp_path / "x-%n.pdf"))
        env.pop("PRINTER", None)
        env.pop("LPDEST", None)
        run = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, text=True,
                             timeout=120)
    silent = "the print server '%s' does not answer within 1 s" % address
    assert run.stdout.splitlines() == ["2 printer 'office' not found (%s)" % silent, "2 " + silent], run.stderr
    assert list(tmp_path.iterdir()) == []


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


# A mistake raises before anything reaches the library: nothing of it is
# printed, nothing is cut or wrapped to another number.
@pytest.mark.parametrize("call, error", [
    (lambda job: job.text(20, 100, 4711), TypeError),          # a number where text goes
    (lambda job: job.text("20", 100, "x"), TypeError),         # text where a number goes
    (lambda job: job.text(20, None, "x"), TypeError),
    (lambda job: job.draw("box", 18, 28, 182, True), TypeError),
    (lambda job: job.goxy("20", 30), TypeError),
    (lambda job: job.font(14, "f", 14), TypeError),
    (lambda job: job.text(70000, 100, "x"), ValueError),       # beyond 16 bits
    (lambda job: job.text(-32769, 100, "x"), ValueError),
    (lambda job: job.draw("box", 0, 0, 40000, 10), ValueError),
    (lambda job: job.goxy(20, 1e6), ValueError),
    (lambda job: job.goxy(float("nan"), 30), ValueError),
    (lambda job: job.lf(float("inf")), ValueError),
    (lambda job: job.text(20.7, 100, "x"), ValueError),        # whole millimetres
    (lambda job: job.margins(10.5, 10, 10, 10), ValueError),
    (lambda job: job.line(20, 180.2), ValueError),
    (lambda job: job.font("arial", "", 10.5), ValueError),     # whole points
    (lambda job: job.text(20, 100, "vor\0nach"), ValueError),  # would end the C string
    (lambda job: job.font("arial;f", "", 10), ValueError),     # would shift the fields
    (lambda job: job.picture(10, 10, 50, 50, "a;b.bmp"), ValueError),
    (lambda job: job.command("T;20;100;eins\nff"), ValueError),  # would be two lines
])
def test_mistakes_raise_and_print_nothing(pdf_output, call, error):
    with peldo16.Job(printer="PDF") as job:
        with pytest.raises(error):
            call(job)
        job.text(20, 100, "gültig")
    assert pdf_text(pdf_output / "out-1.pdf").split() == ["gültig"]


def test_whole_values_of_any_number_type_and_limits_are_taken(pdf_output):
    with peldo16.Job(printer="PDF") as job:
        job.margins(-2147483648, 0, 2147483647, 0)
        job.margins(10.0, 10, 10, 10)  # the last one holds
        job.goxy(20.25, 30)
        job.text(20.0, 100.0, "Anfang")
        job.text(-32768, 60, "Ende")  # a negative x keeps the position
        job.text(0, 32767, "")
        job.font(b"arial", "f", 12.0)
        job.lf(0.5)
    text = pdf_text(pdf_output / "out-1.pdf")
    assert "Anfang" in text and "Ende" in text


def test_output_names_the_file_of_one_job_and_leaves_the_environment(pdf_output, monkeypatch):
    before = dict(os.environ)
    # A "%" in a path given to the job is a "%", not the number of a file.
    target = pdf_output / "rechnung 100%n.pdf"
    with peldo16.Job(output=target, title="Rechnung") as job:
        job.text(20, 100, "Rechnung")
    assert dict(os.environ) == before
    assert "Rechnung" in pdf_text(target)
    assert job.pdf_bytes() == target.read_bytes()
    # The next job without output goes where the settings say.
    with peldo16.Job(printer="PDF") as job:
        job.text(20, 100, "danach")
    assert "danach" in pdf_text(pdf_output / "out-1.pdf")
    assert sorted(p.name for p in pdf_output.iterdir()) == ["out-1.pdf", "rechnung 100%n.pdf"]


def test_output_to_a_stream_gives_the_bytes_and_leaves_no_file(pdf_output, monkeypatch):
    scratch = pdf_output / "tmp"
    scratch.mkdir()
    monkeypatch.setenv("TMPDIR", str(scratch))
    monkeypatch.setattr(tempfile, "tempdir", None)
    stream = io.BytesIO()
    with peldo16.Job(output=stream) as job:
        job.text(20, 100, "Webseite")
    data = stream.getvalue()
    assert data.startswith(b"%PDF-") and job.pdf_bytes() == data
    (pdf_output / "copy.pdf").write_bytes(data)
    assert "Webseite" in pdf_text(pdf_output / "copy.pdf")
    assert not list(scratch.iterdir())
    assert not list(pdf_output.glob("out-*.pdf"))


@pytest.mark.parametrize("kwargs, error", [
    ({"output": "x.pdf", "printer": "office"}, ValueError),  # a file is the PDF printer's
    ({"output": 42}, TypeError),
    ({"printer": 1.5}, TypeError),
    ({"title": "eins\nzwei"}, ValueError),
    ({"timeout": 0}, ValueError),
    ({"timeout": "30"}, TypeError),
])
def test_job_arguments_are_checked(kwargs, error):
    with pytest.raises(error):
        peldo16.Job(**kwargs)


def test_a_job_that_printed_no_pdf_has_no_bytes(pdf_output):
    job = peldo16.Job(printer="PDF")
    with pytest.raises(peldo16.PrintError, match="no PDF"):
        job.pdf_bytes()


def test_every_public_name_is_documented_and_the_version_is_the_projects():
    public = [getattr(peldo16, name) for name in peldo16.__all__ if callable(getattr(peldo16, name))]
    public += [member for name, member in vars(peldo16.Job).items()
               if callable(member) and not name.startswith("_")]
    assert public and all(inspect.getdoc(f) for f in public), \
        [f.__name__ for f in public if not inspect.getdoc(f)]
    assert peldo16.__version__ == (REPO / "VERSION").read_text().strip()
    assert (REPO / "python" / "peldo16" / "py.typed").is_file()


# The types a host's checker sees: the package passes mypy --strict, and a
# host's mistake is found before it runs.
def test_the_package_and_its_hosts_are_checked_by_mypy(tmp_path):
    mypy = shutil.which("mypy", path="/usr/bin") or shutil.which("mypy")
    assert mypy, "mypy is not installed (scripts/setup.sh --test)"
    host = tmp_path / "host.py"
    host.write_text("import io\nimport peldo16\n"
                    "with peldo16.Job(output=io.BytesIO()) as job:\n"
                    "    job.text(20, 100, 4711)\n"
                    "    width: str = job.text_width('x')\n")
    env = dict(os.environ, MYPYPATH=str(REPO / "python"))
    run = lambda *files: subprocess.run([mypy, "--strict", "--cache-dir=/dev/null", *files],
                                        capture_output=True, text=True, env=env, cwd=tmp_path)
    clean = run(str(REPO / "python" / "peldo16"), str(REPO / "python" / "backend" / "peldo16_build.py"),
                str(REPO / "docs" / "examples" / "rechnung.py"))
    assert clean.returncode == 0, clean.stdout + clean.stderr
    faulty = run(str(host))
    assert faulty.returncode == 1
    assert 'host.py:4: error: Argument 3 to "text" of "Job" has incompatible type "int"' in faulty.stdout
    assert 'host.py:5: error: Incompatible types in assignment' in faulty.stdout


# The attachments' paths go into a command line of at most 255 characters:
# they are the repository's, not TMPDIR's, whose path may be long.
DATA = REPO / "tests" / "data" / "python"


def test_an_invoice_is_a_pdfa3_file_with_its_xml(pdf_output):
    xml = DATA / "invoice_r4711.xml"
    job = peldo16.Job(printer="pdf", title="Rechnung 4711", pdfa="3b")
    job.attach(xml, "factur-x.xml", "text/xml", "Alternative", level="EN 16931")
    with job:
        job.text(20, 100, "Rechnung 4711")
    pdf = (pdf_output / "out-1.pdf").read_bytes()
    assert b"<pdfaid:part>3</pdfaid:part>" in pdf
    assert b"<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>" in pdf


def test_an_attachment_that_cannot_be_read_fails_the_job(pdf_output):
    job = peldo16.Job(printer="pdf", pdfa="3b")
    job.attach(DATA / "fehlt.xml", mime="text/xml")
    with pytest.raises(peldo16.PrintError, match="fehlt.xml"):
        with job:
            job.text(20, 100, "Brief")
    assert not list(pdf_output.glob("*.pdf"))
    with pytest.raises(ValueError, match="pdfa"):
        peldo16.Job(pdfa="1a")


def test_an_attachment_whose_line_would_be_cut_is_refused(pdf_output):
    job = peldo16.Job(printer="pdf", pdfa="3b")
    deep = pdf_output / ("o" * 120) / ("p" * 120) / "r.xml"
    with pytest.raises(ValueError, match="a line holds 255"):
        job.attach(deep, "factur-x.xml", "text/xml", "Alternative", level="EN 16931")
