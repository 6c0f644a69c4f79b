# The layout shared by the prints of every result: their width, the print
# method itself and rows of a label and a figure.

# The print() of every result of the package: the lines of its format(),
# and the result returned invisibly.
print_lines <- function(x, ...) {
  cat(format(x, ...), sep = "\n")
  invisible(x)
}

# The widest line a print writes.
print_width <- 80L

# Rows of a label and a figure, the figures lined up on the right, within
# print_width columns: a label too long for its row (the subgroups' names
# can be long) is wrapped, its continuation indented, and its figure
# written on its last line. A label's own leading spaces (a part of the
# row above) are kept. A list of the lines of each row.
figure_rows <- function(labels, figures) {
  figures <- format(figures, justify = "right")
  room <- print_width - 4L - max(nchar(figures, type = "width"))
  width <- min(max(nchar(labels, type = "width")), room)
  lapply(seq_along(labels), function(k) {
    lines <- labels[k]
    if (nchar(lines, type = "width") > width) {
      indent <- nchar(sub("\\S.*$", "", lines))
      lines <- strwrap(lines, width = width + 1L, indent = indent,
                       exdent = indent + 2L)
    }
    last <- length(lines)
    c(if (last > 1L) paste0("  ", lines[-last]),
      paste0("  ", format(lines[last], width = width), "  ", figures[k]))
  })
}
