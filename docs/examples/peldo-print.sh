# A job from a here-document, printed to a PDF file:
peldo-print --output rechnung.pdf - <<'END'
begin;1
font;arial;f;14
T;20;100;Rechnung
?zre
end
END

# The same PDF on standard output, for the next program in a pipe:
peldo-print --output - - <<'END' | cat > kopie.pdf
begin;1
T;20;100;Kopie
end
END
