# What the plot methods share: graphics arguments of the user over the
# methods' defaults, titles wrapped to the panel, labels placed apart and
# legends placed off the curves.

# The defaults of a drawing call with the user's arguments (`dots`, a named
# list) in their place: a user's `xlab` or `col` replaces the default
# instead of being matched twice.
with_user_args <- function(defaults, dots) {
  named <- names(dots)
  if (is.null(named)) named <- rep("", length(dots))
  keep <- defaults[setdiff(names(defaults), named[nzchar(named)])]
  c(keep, dots)
}

# A title wrapped at spaces to lines no wider than the figure region, so
# that a long title in a narrow panel is not cut at the device's edge.
wrap_title <- function(text, cex = graphics::par("cex.main"), font = 2) {
  if (!length(text) || !nzchar(text)) return(text)
  width <- graphics::par("fin")[1L] * 0.95
  fits <- function(s) {
    graphics::strwidth(s, units = "inches", cex = cex * graphics::par("cex"),
                       font = font) <= width
  }
  lines <- character()
  for (part in strsplit(text, "\n", fixed = TRUE)[[1L]]) {
    line <- ""
    for (word in strsplit(part, " ", fixed = TRUE)[[1L]]) {
      candidate <- if (nzchar(line)) paste(line, word) else word
      if (nzchar(line) && !fits(candidate)) {
        lines <- c(lines, line)
        line <- word
      } else line <- candidate
    }
    lines <- c(lines, line)
  }
  paste(lines, collapse = "\n")
}

# Where to put labels of points (x, y) so that no two overlap and none
# covers another point: for each label in turn, the first of eight places
# around its point (right, left, above, below, then the four corners) that
# is free and inside the plot region, else free and inside the figure,
# else free. Returns the centres (x, y) of the labels and their boxes
# (left, right, bottom, top, in user coordinates).
place_labels <- function(x, y, labels, cex) {
  usr <- graphics::par("usr")
  w <- graphics::strwidth(labels, cex = cex)
  h <- graphics::strheight(labels, cex = cex) * 1.5
  gx <- graphics::strwidth("m", cex = cex) * 0.6
  gy <- max(h) * 0.3
  figure <- c(graphics::grconvertX(0:1, "nfc", "user"),
              graphics::grconvertY(0:1, "nfc", "user"))
  # Centre offsets of the eight places, as multiples of (w/2 + gx, h/2 + gy).
  places <- rbind(c(1, 0), c(-1, 0), c(0, 1), c(0, -1), c(1, 1), c(-1, 1),
                  c(1, -1), c(-1, -1))
  box <- function(k, p) {
    cx <- x[k] + places[p, 1L] * (w[k] / 2 + gx)
    cy <- y[k] + places[p, 2L] * (h[k] / 2 + gy)
    c(cx - w[k] / 2, cx + w[k] / 2, cy - h[k] / 2, cy + h[k] / 2)
  }
  overlaps <- function(a, b) {
    a[1L] < b[2L] && b[1L] < a[2L] && a[3L] < b[4L] && b[3L] < a[4L]
  }
  within <- function(a, r) a[1L] >= r[1L] && a[2L] <= r[2L] && a[3L] >= r[3L] && a[4L] <= r[4L]
  marker <- function(k) c(x[k] - gx, x[k] + gx, y[k] - gy, y[k] + gy)
  boxes <- matrix(NA_real_, length(x), 4L,
                  dimnames = list(NULL, c("left", "right", "bottom", "top")))
  for (k in seq_along(x)) {
    taken <- c(lapply(seq_len(k - 1L), function(j) boxes[j, ]),
               lapply(setdiff(seq_along(x), k), marker))
    free <- vapply(seq_len(nrow(places)), function(p) {
      b <- box(k, p)
      !any(vapply(taken, function(t) overlaps(b, t), NA))
    }, NA)
    in_plot <- vapply(seq_len(nrow(places)), function(p) within(box(k, p), usr), NA)
    in_figure <- vapply(seq_len(nrow(places)), function(p) within(box(k, p), figure), NA)
    choice <- c(which(free & in_plot), which(free & in_figure), which(free), 1L)[1L]
    boxes[k, ] <- box(k, choice)
  }
  list(x = (boxes[, 1L] + boxes[, 2L]) / 2, y = (boxes[, 3L] + boxes[, 4L]) / 2,
       boxes = boxes)
}

# The first of the legend's usual places where its box covers none of the
# points of the curves (x, each of ys), or "bottomright" when every place
# covers some.
legend_place <- function(x, ys, args) {
  places <- c("bottomright", "topleft", "right", "bottom", "left", "top",
              "center", "topright", "bottomleft")
  for (place in places) {
    r <- do.call(graphics::legend, c(list(place, plot = FALSE), args))$rect
    covered <- any(vapply(ys, function(y) {
      any(x >= r$left & x <= r$left + r$w & y <= r$top & y >= r$top - r$h,
          na.rm = TRUE)
    }, NA))
    if (!covered) return(place)
  }
  "bottomright"
}

# A colour key in the right margin of the current panel: the colours of
# `zlim` from bottom to top, with a few values beside them.
colour_key <- function(col, zlim) {
  usr <- graphics::par("usr")
  left <- graphics::grconvertX(1, "npc", "user") +
    graphics::strwidth("m") * 0.8
  right <- left + graphics::strwidth("m") * 1.2
  k <- length(col)
  edges <- seq(usr[3L], usr[4L], length.out = k + 1L)
  graphics::rect(left, edges[-(k + 1L)], right, edges[-1L], col = col,
                 border = NA, xpd = NA)
  graphics::rect(left, usr[3L], right, usr[4L], border = "grey30", xpd = NA)
  at <- pretty(zlim, 4)
  at <- at[at >= zlim[1L] & at <= zlim[2L]]
  y <- usr[3L] + (at - zlim[1L]) / diff(zlim) * (usr[4L] - usr[3L])
  graphics::text(right, y, format(at), pos = 4, cex = 0.9, xpd = NA)
}

# The names of the subgroups: those given, else those a design (or an OC
# result) keeps, else "subgroup 1" and "subgroup 2".
default_labels <- c("subgroup 1", "subgroup 2")
subgroup_labels <- function(x, labels = NULL) {
  if (!is.null(labels)) return(labels)
  kept <- if (is.list(x)) x[["labels"]]
  if (is.character(kept) && length(kept) == 2L) kept else default_labels
}

# Text with "subgroup 1" and "subgroup 2" in the names `labels`, a name
# written with a capital where the text begins a sentence with it.
relabel <- function(text, labels) {
  if (identical(labels, default_labels)) return(text)
  capital <- function(s) paste0(toupper(substring(s, 1L, 1L)), substring(s, 2L))
  # Through place holders, so that a name that is itself "subgroup 2"
  # is not replaced again.
  for (k in 1:2) {
    text <- gsub(sprintf("Subgroup %d", k), sprintf("\001%d", k), text, fixed = TRUE)
    text <- gsub(sprintf("subgroup %d", k), sprintf("\002%d", k), text, fixed = TRUE)
  }
  for (k in 1:2) {
    text <- gsub(sprintf("\001%d", k), capital(labels[k]), text, fixed = TRUE)
    text <- gsub(sprintf("\002%d", k), labels[k], text, fixed = TRUE)
  }
  text
}
