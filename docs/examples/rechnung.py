import peldo16

# printer="PDF": the built-in PDF printer writes the page to peldo16-1.pdf.
with peldo16.Job(printer="PDF", title="Rechnung 4711", direct=True) as job:
    job.font("arial", "f", 14)
    job.goxy(20, 30)
    job.text(20, 100, "Rechnung")
    job.lf(2)
    job.font("arial", "", 10)
    job.text(180, -40, "1.234,50")
    print("lines left:", job.lines_left())
    job.draw("box", 18, 28, 182, 60)
