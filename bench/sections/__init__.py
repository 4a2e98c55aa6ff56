"""One module a section of make bench's report: each has a TITLE and a
run(sec) that measures and adds its rows to sec (measure.section)."""
