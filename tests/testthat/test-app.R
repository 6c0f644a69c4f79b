# The planner app's own R helpers: the checks of a setting as the page shows
# them, the page's address, the search call built from the fields, and the
# background search the page runs. The page itself is tested in a browser
# (tools/browser-test.sh).

skip_if_not_installed("shiny")

parashar_setting <- list(family = "Parashar", alpha = 0.2, beta = 0.2,
                         p0 = 0.2, p1 = 0.6, p2 = 0.6, nmax = 16,
                         prop2 = 0.5, r11 = 2, r21 = 2, n11 = 15, n21 = 15)
jones_setting <- list(family = "Jones", alpha = 0.1, beta = 0.2, p0 = 0.1,
                      p1 = 0.3, p2 = 0.3, nmax = 60, prop2 = 0.5, r11 = 2,
                      r21 = 2, n11 = 15, n21 = 15)

# What a search says about its arguments: its error message, or "".
search_message <- function(setting) {
  family <- if (is.null(setting$family)) "Parashar" else setting$family
  fun <- if (family == "Jones") jones_designs else parashar_designs
  args <- c(setting[app_field_names(family)], list(nthreads = 1))
  tryCatch({
    suppressWarnings(do.call(fun, args))
    ""
  }, tarnwick_bad_argument = conditionMessage)
}

test_that("a bad field gets the search's own message, the others none", {
  cases <- list(
    list("Parashar", "alpha", 0), list("Parashar", "alpha", 1),
    list("Parashar", "beta", NA), list("Parashar", "p0", 1.5),
    list("Parashar", "p1", -0.1), list("Parashar", "p2", NaN),
    list("Parashar", "nmax", 2.5), list("Parashar", "nmax", -1),
    list("Jones", "prop2", 1.2), list("Jones", "r11", -1),
    list("Jones", "n21", 0.5), list("Jones", "nmax", NA))
  for (case in cases) {
    setting <- if (case[[1]] == "Jones") jones_setting else parashar_setting
    setting[[case[[2]]]] <- case[[3]]
    checked <- app_check_setting(setting)
    label <- sprintf("%s %s = %s", case[[1]], case[[2]], format(case[[3]]))
    expect_false(checked$ok, label = label)
    expect_identical(checked$errors[[case[[2]]]], search_message(setting),
                     label = label)
    expect_match(checked$errors[[case[[2]]]], paste0("^`", case[[2]], "`"))
    others <- setdiff(app_field_names(case[[1]]), case[[2]])
    expect_true(all(checked$errors[others] == ""), label = label)
  }
})

test_that("every bad field of a setting is marked at once", {
  setting <- modifyList(jones_setting, list(p0 = 2, nmax = 1.5, n11 = -3))
  checked <- app_check_setting(setting)
  expect_setequal(names(checked$errors)[checked$errors != ""],
                  c("p0", "nmax", "n11"))
  expect_identical(names(checked$errors), app_field_names("Jones"))
})

test_that("a Parashar setting leaves the Jones fields alone", {
  setting <- modifyList(parashar_setting, list(prop2 = NA, n11 = -1))
  checked <- app_check_setting(setting)
  expect_true(checked$ok)
  expect_identical(names(checked$errors), app_field_names("Parashar"))
})

test_that("a weak alternative is a warning beside its field, not an error", {
  setting <- modifyList(parashar_setting, list(p2 = 0.2))
  checked <- app_check_setting(setting)
  expect_true(checked$ok)
  expected <- tryCatch(
    parashar_design(0.2, 0.2, 0.2, 0.6, 0.2, nmax = 0, nthreads = 1),
    tarnwick_weak_alternative = conditionMessage)
  expect_identical(checked$warnings[["p2"]], expected)
  expect_identical(checked$warnings[["p1"]], "")
})

test_that("the search call takes the family's fields by the argument names", {
  for (setting in list(parashar_setting, jones_setting)) {
    call <- app_search_call(setting, nthreads = 3)
    jones <- setting$family == "Jones"
    expect_identical(call$fun, if (jones) "jones_designs" else
      "parashar_designs")
    fun <- get(call$fun, envir = asNamespace("tarnwick"))
    has_progress <- "progress" %in%
      names(formals(if (jones) jones_design else parashar_design))
    expect_identical(names(call$args),
                     c(app_field_names(setting$family), "nthreads",
                       if (has_progress) "progress"))
    expect_true(all(names(call$args) %in% names(formals(fun))))
    expect_identical(call$args$nthreads, 3L)
  }
})

test_that("the background search gives the frontier the search gives", {
  call <- app_search_call(parashar_setting, nthreads = 1)
  got <- app_background_search(call$fun, call$args)
  want <- parashar_designs(0.2, 0.2, 0.2, 0.6, 0.6, nmax = 16, nthreads = 1)
  expect_identical(as.data.frame(got$value), as.data.frame(want))
  expect_identical(got$warnings, character())

  weak <- app_search_call(modifyList(parashar_setting, list(p1 = 0.1)), 1)
  got <- app_background_search(weak$fun, weak$args)
  expect_match(got$warnings, "^`p1`")
})

test_that("the design table shows the minimax, admissible and optimal rows", {
  f <- parashar_designs(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 50, nthreads = 1)
  df <- as.data.frame(f)
  tab <- app_design_table(f)
  expect_identical(tab$row, which(df$minimax | df$admissible | df$optimal))
  expect_match(tab$design[1], "minimax")
  expect_match(tab$design[nrow(tab)], "optimal")
  expect_identical(tab$N1, df$N1[tab$row])
  expect_identical(tab$EN, df$EN[tab$row])
})

test_that("a background search ends, stops or is refused as the page says", {
  skip_if_not_installed("callr")
  rs <- callr::r_session$new(
    options = callr::r_session_options(libpath = .libPaths()))
  on.exit(rs$close())
  run <- function(call, wait = 60000) {
    rs$call(app_background_search, call)
    expect_identical(rs$poll_process(wait), "ready")
    rs$read()
  }

  # An interrupt ends a long search, and the session is ready for the next.
  # long_parashar cannot end within minutes anywhere, so the search is
  # still running when the interrupt comes.
  long <- app_search_call(c(list(family = "Parashar"), long_parashar), 1)
  rs$call(app_background_search, long)
  Sys.sleep(1)
  expect_identical(rs$get_state(), "busy")
  rs$interrupt()
  expect_identical(rs$poll_process(5000), "ready")
  res <- rs$read()
  expect_s3_class(res$error$parent, "interrupt")
  expect_identical(app_outcome(res, 1.3)$message, "Stopped after 1.3 s.")

  res <- run(app_search_call(parashar_setting, 1))
  outcome <- app_outcome(res, 0.5)
  want <- parashar_designs(0.2, 0.2, 0.2, 0.6, 0.6, nmax = 16, nthreads = 1)
  expect_identical(as.data.frame(outcome$frontier), as.data.frame(want))
  expect_identical(outcome$message, sprintf(
    "Done in 0.5 s: %d design%s on the frontier.", length(want$designs),
    if (length(want$designs) == 1L) "" else "s"))

  # A setting the search refuses: its message goes beside the field.
  refused <- app_search_call(modifyList(parashar_setting, list(nmax = 2^40)), 1)
  outcome <- app_outcome(run(refused), 0)
  expect_identical(outcome$field_errors,
                   c(nmax = search_message(refused$args)))
  expect_identical(outcome$message, "The search refused the setting.")
})

test_that("the address holds the family and the fields, each value exact", {
  skip_if_not_installed("jsonlite")
  s <- modifyList(parashar_setting, list(
    nmax = 50.00000000000001, alpha = 1 / 3, p0 = "abc", r11 = c(1, 2),
    beta = 1e-300, p2 = -0.1))
  s["n11"] <- list(NULL)
  query <- app_link_query(c(s, junk = strrep("x", 1000)))
  expect_false(grepl("junk|xxx", query))
  back <- app_link_setting(query)
  expect_identical(names(back), c("family", names(app_fields)))
  for (name in names(back)) {
    if (is.numeric(s[[name]])) {
      expect_identical(as.double(back[[name]]), as.double(s[[name]]),
                       label = name)
    } else {
      expect_identical(back[[name]], s[[name]], label = name)
    }
  }
  # The fields get the same exact numbers.
  for (x in list(50.00000000000001, 0.1, 1 / 3, 1e-300, 60L, -0.1)) {
    expect_identical(as.double(app_number_text(x)), as.double(x))
  }
  expect_identical(app_number_text(0.1), "0.1")
})

test_that("the background process loads tarnwick from the library it came from", {
  skip_if_not_installed("callr")
  lib <- dirname(getNamespaceInfo(asNamespace("tarnwick"), "path"))
  others <- setdiff(normalizePath(.libPaths()), normalizePath(lib))
  # A session that loads tarnwick with lib.loc and has its library nowhere
  # on .libPaths() starts the background process as the app does and runs
  # a search there.
  got <- callr::r(function(lib, call) {
    library(tarnwick, lib.loc = lib)
    rs <- tarnwick:::app_new_worker()
    on.exit(rs$kill())
    res <- rs$run_with_output(tarnwick:::app_background_search, call)
    list(lib_paths = .libPaths(), error = res$error,
         value = res$result$value)
  }, args = list(lib = lib, call = app_search_call(parashar_setting, 1)),
  libpath = others)
  expect_false(normalizePath(lib) %in% normalizePath(got$lib_paths))
  expect_null(got$error)
  want <- parashar_designs(0.2, 0.2, 0.2, 0.6, 0.6, nmax = 16, nthreads = 1)
  expect_identical(as.data.frame(got$value), as.data.frame(want))
})

test_that("tarnwick_app() checks its port first", {
  cases <- list(-1, 0, 70000, 9202.5, NA, "8080", c(8080, 8081))
  for (port in cases) {
    err <- tryCatch(tarnwick_app(port = port, launch.browser = FALSE),
                    error = identity)
    expect_s3_class(err, "tarnwick_bad_argument")
    expect_identical(conditionMessage(err), sprintf(
      "`port` must be NULL (a free port) or a whole number from 1 to 65535; got %s.",
      describe_value(port)))
  }
})

test_that("a missing suggested package is named with its Debian package", {
  expect_error(need_packages(c("shiny", "tarnwick.no.such"), "The planner"),
               "The planner needs the package tarnwick.no.such: install r-cran-tarnwick.no.such.",
               fixed = TRUE)
})

test_that("a link's setting is read from Shiny's JSON and from plain text", {
  skip_if_not_installed("jsonlite")
  s <- app_link_setting(paste0(
    "?_inputs_&family=%22Jones%22&alpha=0.1&p0=abc&p2=%220.3%22&nmax=60",
    "&r11=[1,2]&design=%223%22"))
  expect_identical(s, list(family = "Jones", alpha = 0.1, p0 = "abc",
                           p2 = "0.3", nmax = 60L, r11 = 1:2))
  expect_identical(app_link_setting("?_inputs_&family=Parashar")$family,
                   "Parashar")
  expect_null(app_link_setting("?alpha=0.1"))
  expect_null(app_link_setting(""))
  # Such values get the searches' messages.
  checked <- app_check_setting(modifyList(jones_setting, s))
  expect_identical(checked$errors[["p0"]],
                   '`p0` must be a single number in [0, 1]; got "abc".')
  expect_match(checked$errors[["r11"]], "got a vector of length 2")
})
