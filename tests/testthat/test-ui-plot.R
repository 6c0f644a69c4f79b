# plot() of a design draws, and returns, the probability of declaring each
# subgroup active against its true response rate.

# The package's own functions: a test helper defines functions of these
# names too.
jones_oc <- tarnwick::jones_oc
parashar_oc <- tarnwick::parashar_oc

test_that("the curves are the design's power at each rate", {
  d <- jones_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                    prop2 = 0.5, nmax = 60, r11 = 2, r21 = 2, n11 = 15,
                    n21 = 15, nthreads = 1)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  curves <- plot(d, rates = c(0, 0.1, 0.3, 0.6, 1))
  expect_identical(curves$rate, c(0, 0.1, 0.3, 0.6, 1))
  at_p1 <- jones_oc(d)
  expect_equal(curves$subgroup1[3], at_p1$power1)
  expect_equal(curves$subgroup2[3], at_p1$power2)
  # With no responses nothing is declared active; subgroup 1 responding
  # always reaches every boundary.
  expect_identical(c(curves$subgroup1[1], curves$subgroup2[1]), c(0, 0))
  expect_equal(curves$subgroup1[5], 1)
  expect_true(all(diff(curves$subgroup1) > 0))
  expect_true(all(diff(curves$subgroup2) > 0))
})

test_that("plot() of a design not found says so, as for an empty frontier; bad rates are refused", {
  none <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                          p2 = 0.6, nmax = 16, EN = 1, nthreads = 1)
  empty <- parashar_designs(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6,
                            p2 = 0.6, nmax = 6, nthreads = 1, progress = FALSE)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  grDevices::dev.control("enable")
  # The words drawn, from the device's record of the page.
  drawn <- function(make) {
    make()
    unlist(lapply(grDevices::recordPlot()[[1]], function(op) {
      Filter(is.character, unlist(op[[2]], recursive = TRUE))
    }))
  }
  for (x in list(none, empty)) {
    expect_true("No design found" %in% drawn(function() plot(x)))
  }
  expect_identical(nrow(plot(none)), 0L)
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, nthreads = 1)
  expect_error(plot(d, rates = c(0.1, 1.2)), "`rates` must be a numeric vector",
               class = "tarnwick_bad_argument")
})

# The words a drawing puts on the page, from the device's record of it.
words_drawn <- function(draw) {
  grDevices::dev.control("enable")
  draw()
  unlist(lapply(grDevices::recordPlot()[[1]], function(op) {
    Filter(is.character, unlist(op[[2]], recursive = TRUE))
  }))
}

test_that("plots take ordinary graphics arguments, which replace their defaults", {
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, nthreads = 1)
  f <- parashar_designs(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                        nmax = 16, nthreads = 1, progress = FALSE)
  rates <- seq(0, 1, length.out = 11)
  g <- parashar_oc(d, p1 = rates, p2 = rates, grid = TRUE)
  grDevices::png(tempfile(fileext = ".png"))
  on.exit(grDevices::dev.off())
  cases <- list(
    function() plot(d, lwd = 3, col = "blue", xlab = "rate X", ylab = "prob Y",
                    ylim = c(0, 0.5), type = "b", main = "Figure 1"),
    function() plot(f, pch = 4, xlab = "rate X", main = "Figure 1"),
    function() plot(g, col = grDevices::gray.colors(9), xlab = "rate X",
                    zlim = c(0, 0.5), main = c("Figure 1", "Figure 2")))
  for (draw in cases) {
    words <- words_drawn(draw)
    expect_true(all(c("rate X", "Figure 1") %in% words))
    expect_false("true rate of subgroup 1" %in% words)
  }
  plot(d, ylim = c(0, 0.5))
  expect_lt(graphics::par("usr")[4], 0.6)
  # The default title says which design is drawn.
  words <- words_drawn(function() plot(d))
  expect_true(any(grepl(sprintf("Parashar design, Nmax = %d", d$Nmax), words,
                        fixed = TRUE)))
})

test_that("the heat map keeps the user's layout, has a colour key and labels that do not collide", {
  d <- parashar_design(alpha = 0.1, beta = 0.2, p0 = 0.1, p1 = 0.3, p2 = 0.3,
                       nmax = 40, nthreads = 1)
  rates <- seq(0, 1, length.out = 21)
  g <- parashar_oc(d, p1 = rates, p2 = rates, grid = TRUE)
  grDevices::png(tempfile(fileext = ".png"), width = 480, height = 480)
  on.exit(grDevices::dev.off())
  graphics::par(mfrow = c(2, 2))
  drawn <- plot(g)
  # Two panels drawn in the first two of the four cells, and the layout
  # still two by two.
  expect_identical(graphics::par("mfrow"), c(2L, 2L))
  expect_identical(graphics::par("mfg"), c(1L, 2L, 2L, 2L))
  plot(g, figures = c("PET", "EN"))
  expect_identical(graphics::par("mfg"), c(2L, 2L, 2L, 2L))
  # No two label boxes overlap, nor a label and another planned point.
  for (placed in attr(drawn, "labels")) {
    b <- placed$boxes
    for (i in seq_len(nrow(b))) for (j in seq_len(nrow(b))) if (i < j) {
      apart <- b[i, "right"] <= b[j, "left"] || b[j, "right"] <= b[i, "left"] ||
        b[i, "top"] <= b[j, "bottom"] || b[j, "top"] <= b[i, "bottom"]
      expect_true(apart)
    }
  }
  # The colour key's values are drawn beside each panel.
  graphics::par(mfrow = c(1, 1))
  words <- words_drawn(function() plot(g))
  expect_true(all(c("0.0", "0.4", "1.0") %in% words))
})

test_that("the plot of a Jones design says whether its stage 1 was given or searched", {
  setting <- list(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                  prop2 = 0.5, nmax = 16, nthreads = 1)
  grDevices::png(tempfile(fileext = ".png"))
  on.exit(grDevices::dev.off())
  cases <- list(
    list(stage1 = list(), text = "stage 1 searched"),
    list(stage1 = list(n11 = 4, n21 = 3, r11 = 1, r21 = 1),
         text = "stage 1 given (n11 = 4, n21 = 3, r11 = 1, r21 = 1)"),
    list(stage1 = list(n11 = 4), text = "stage 1 searched, with n11 = 4 given"))
  for (case in cases) {
    d <- do.call(jones_design, c(setting, case$stage1))
    expect_true(d$found)
    words <- words_drawn(function() plot(d))
    expect_true(case$text %in% words, info = case$text)
    # A user's sub replaces it.
    expect_false(case$text %in% words_drawn(function() plot(d, sub = "Figure 2")))
  }
})

test_that("the design plot's title keeps to the two lines above the rate marks in a narrow figure", {
  d <- parashar_design(alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6,
                       nmax = 16, nthreads = 1)
  grDevices::png(tempfile(fileext = ".png"), width = 360, height = 360)
  on.exit(grDevices::dev.off())
  words <- words_drawn(function() plot(d))
  title <- words[grepl("Parashar design, Nmax", words, fixed = TRUE)]
  expect_length(title, 1L)
  expect_lte(lengths(strsplit(title, "\n", fixed = TRUE)), 2L)
  # Every word of the setting is still there.
  expect_match(gsub("\n", " ", title), "alpha = 0.2, beta = 0.2, p0 = 0.2, p1 = 0.6, p2 = 0.6",
               fixed = TRUE)
})
