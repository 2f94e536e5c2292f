"""A report of many lines on as many pages as it needs: before each line ask
how many lines are left ("zre"); when too few are, close the page with its
footer, start a new one and its header."""
import peldo16


def header(job):
    job.font("arial", "f", 14)
    job.text(20, 170, "Bericht")
    job.lf(2)
    job.font("arial", "", 10)


def footer(job):
    job.command("bline;20;180;1")
    job.lf()
    job.text(180, -30, "Seite %d" % job.page())


with peldo16.Job(title="Bericht", direct=True) as job:
    job.margins(10, 10, 10, 10)
    header(job)
    for i in range(1, 121):
        if job.lines_left() < 3:
            footer(job)
            job.new_page()
            header(job)
        job.text(20, 100, "Zeile %d" % i)
        job.lf()
    footer(job)
