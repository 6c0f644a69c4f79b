# The planner app's own R helpers: the checks of a setting as the page shows
# them, the page's address, the search call built from the fields, the
# background processes the page runs its searches in, the search slots the
# pages share, and the checks of tarnwick_app()'s arguments. The page
# itself is tested in a browser (tools/browser-test.sh).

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
    list("Jones", "n21", 0.5), list("Jones", "nmax", NA),
    list("Jones", "prop2", NA))
  for (case in cases) {
    setting <- if (case[[1]] == "Jones") jones_setting else parashar_setting
    setting[[case[[2]]]] <- case[[3]]
    checked <- app_check_setting(setting)
    label <- sprintf("%s %s = %s", case[[1]], case[[2]], format(case[[3]]))
    expect_false(checked$ok, label = label)
    # In the page's words: the NA of an empty field is an empty field.
    want <- sub("; got NA.", "; the field is empty.", search_message(setting),
                fixed = TRUE)
    expect_identical(checked$errors[[case[[2]]]], want, label = label)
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
  expect_identical(names(checked$errors), c(app_field_names("Jones"), "error"))
})

test_that("a Parashar setting leaves the Jones fields alone", {
  setting <- modifyList(parashar_setting, list(prop2 = NA, n11 = -1))
  checked <- app_check_setting(setting)
  expect_true(checked$ok)
  expect_identical(names(checked$errors),
                   c(app_field_names("Parashar"), "error"))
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
  rows <- which(df$minimax | df$admissible | df$optimal)
  # Numbered 1 to k; the frontier rows they are go with them.
  expect_identical(tab$row, seq_along(rows))
  expect_identical(attr(tab, "frontier_rows"), rows)
  expect_match(tab$design[1], "minimax")
  expect_match(tab$design[nrow(tab)], "optimal")
  expect_identical(tab$N1, df$N1[rows])
  expect_identical(tab$EN, df$EN[rows])
  # The probabilities with four places, as print() of a design has them.
  shown <- app_design_shown(tab)
  expect_identical(shown$typeI_error, sprintf("%.4f", df$typeI_error[rows]))
  expect_identical(shown$power, sprintf("%.4f", df$power[rows]))
})

# A background process as the app starts it, once it is ready.
ready_worker <- function() {
  rs <- app_new_worker()
  expect_identical(rs$poll_process(30000), "ready")
  expect_identical(rs$read()$code, 201L)
  rs
}

test_that("a background search ends, stops or is refused as the page says", {
  skip_if_not_installed("callr")
  rs <- ready_worker()
  on.exit(rs$close())
  run <- function(call, wait = 60000) {
    rs$call(app_background_search, call)
    expect_identical(rs$poll_process(wait), "ready")
    rs$read()
  }

  # An interrupt ends a long search, and the session is ready for the next.
  # long_parashar cannot end within minutes anywhere, so the search is
  # still running when its first progress line has come and when the
  # interrupt comes.
  long <- app_search_call(c(list(family = "Parashar"), long_parashar), 1)
  progress <- tempfile()
  on.exit(unlink(progress), add = TRUE)
  rs$call(app_background_search, c(long, list(progress_file = progress)))
  deadline <- Sys.time() + 60
  while (app_progress_text(progress) == "" && Sys.time() < deadline) {
    Sys.sleep(0.1)
  }
  expect_match(app_progress_text(progress),
               "^[0-9]+% done, (about .* left|estimating time left)$")
  expect_identical(rs$get_state(), "busy")
  rs$interrupt()
  expect_identical(rs$poll_process(5000), "ready")
  res <- rs$read()
  expect_s3_class(res$error$parent, "interrupt")
  expect_identical(app_outcome(res, 1.3)$message, "Stopped after 1.3 s.")
  # The search's lines went to the file alone, and the session's message
  # stream is its own again.
  expect_match(utils::tail(readLines(progress), 1L), "^search: stopped after")
  expect_match(rs$run_with_output(function() message("next call"))$stderr,
               "next call")

  res <- run(app_search_call(parashar_setting, 1))
  outcome <- app_outcome(res, 0.5)
  want <- parashar_designs(0.2, 0.2, 0.2, 0.6, 0.6, nmax = 16, nthreads = 1)
  expect_identical(as.data.frame(outcome$frontier), as.data.frame(want))
  expect_identical(outcome$message, sprintf(
    "Done in 0.5 s: %d design%s on the frontier.", length(want$designs),
    if (length(want$designs) == 1L) "" else "s"))

  outcome <- app_outcome(run(app_search_call(
    modifyList(parashar_setting, list(nmax = 3)), 1)), 0.1)
  expect_identical(outcome$message, "Done in 0.1 s: no design found.")
  expect_identical(outcome$frontier$designs, list())

  # A setting the search refuses: its message goes beside the field.
  refused <- app_search_call(modifyList(parashar_setting, list(nmax = 2^40)), 1)
  outcome <- app_outcome(run(refused), 0)
  expect_identical(outcome$field_errors,
                   c(nmax = search_message(refused$args)))
  expect_identical(outcome$message, "The search refused the setting.")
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
    rs$poll_process(30000)
    rs$read()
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

test_that("an ended background process leaves through R's exit, or is killed", {
  skip_if_not_installed("callr")
  skip_if_not_installed("later")
  gone <- function(rs, seconds = 20) {
    deadline <- Sys.time() + seconds
    while (rs$is_alive() && Sys.time() < deadline) later::run_now(0.1)
    !rs$is_alive()
  }
  # Idle, and busy with a search that cannot end within minutes
  # (long_parashar): either quits once its input is closed, and R's exit
  # removes its temporary folder.
  long <- app_search_call(c(list(family = "Parashar"), long_parashar), 1)
  for (busy in c(FALSE, TRUE)) {
    rs <- ready_worker()
    tmp <- rs$run(tempdir)
    if (busy) {
      rs$call(app_background_search, long)
      Sys.sleep(0.5)
      expect_identical(rs$get_state(), "busy")
    }
    app_end_worker(rs)
    expect_true(gone(rs), label = if (busy) "busy" else "idle")
    expect_false(dir.exists(tmp), label = if (busy) "busy" else "idle")
  }
  # One that ignores both the interrupt and its input is killed after the
  # grace time.
  rs <- ready_worker()
  rs$call(function() repeat tryCatch(Sys.sleep(60), interrupt = function(e) NULL))
  Sys.sleep(0.5)
  app_end_worker(rs, grace = 1)
  # Ending a process does not wait for it: it is still there when the call
  # returns, and the app's own session goes on meanwhile.
  expect_true(rs$is_alive())
  expect_true(gone(rs))
})

test_that("tarnwick_app() checks its port and limits first", {
  cases <- list(
    list(port = -1), list(port = 0), list(port = 70000), list(port = 9202.5),
    list(port = NA), list(port = "8080"), list(port = c(8080, 8081)),
    list(max_searches = 0), list(max_searches = 1.5),
    list(max_searches = NA), list(idle_minutes = -1),
    list(idle_minutes = NaN), list(idle_minutes = "5"))
  musts <- c(
    port = "NULL (a free port) or a whole number from 1 to 65535",
    max_searches = "a whole number >= 1",
    idle_minutes = "a single number >= 0 (Inf: never)")
  for (case in cases) {
    name <- names(case)
    err <- tryCatch(do.call(tarnwick_app, c(case, launch.browser = FALSE)),
                    error = identity)
    expect_s3_class(err, "tarnwick_bad_argument")
    expect_identical(conditionMessage(err), sprintf(
      "`%s` must be %s; got %s.", name, musts[[name]],
      describe_value(case[[1]])))
  }
})

test_that("searches wait for a slot in turn and share the threads", {
  # max_searches = 2 and 8 threads: the first search alone takes all of
  # them, the next half; the third waits, and so does a fourth behind it,
  # until a slot is free.
  slots <- app_slots(2)
  slots_wait(slots, "a")
  expect_identical(slots_take(slots, "a", 8L), 8L)
  slots_wait(slots, "b")
  expect_identical(slots_take(slots, "b", 8L), 4L)
  slots_wait(slots, "c")
  slots_wait(slots, "d")
  expect_null(slots_take(slots, "c", 8L))
  expect_identical(slots_ahead(slots, "c"), 0L)
  expect_identical(slots_ahead(slots, "d"), 1L)
  expect_identical(app_waiting_text(1L),
                   "Waiting for a free search slot: 1 search ahead.")
  # "c" leaves the queue; "a" ends: "d" is next and gets its half.
  slots_release(slots, "c")
  expect_null(slots_take(slots, "d", 8L))
  slots_release(slots, "a")
  expect_identical(slots_take(slots, "d", 8L), 4L)
  expect_identical(slots$running, c(b = 4L, d = 4L))
  expect_identical(slots$queue, character())
  # Searches that ask at once with slots free share the threads equally,
  # whichever is first; the one behind them waits; on one thread each
  # still gets one.
  for (total in c(8L, 1L)) {
    slots <- app_slots(2)
    for (id in c("x", "y", "z")) slots_wait(slots, id)
    expect_null(slots_take(slots, "z", total))
    expect_identical(c(slots_take(slots, "y", total),
                       slots_take(slots, "x", total)),
                     rep(max(1L, total %/% 2L), 2))
    expect_null(slots_take(slots, "z", total))
  }
})

test_that("the address holds the family and its fields, each value exact", {
  skip_if_not_installed("jsonlite")
  s <- modifyList(jones_setting, list(
    nmax = 50.00000000000001, alpha = 1 / 3, p0 = "abc", r11 = c(1, 2),
    beta = 1e-300, p2 = -0.1))
  s["n11"] <- list(NULL)
  query <- app_link_query(c(s, junk = strrep("x", 1000)))
  expect_false(grepl("junk|xxx", query))
  back <- app_link_setting(query)
  # The empty n11 stays out (the search searches it); the error rule, by
  # default the searches' own, goes in.
  expect_identical(names(back), c("family", "error",
                                  setdiff(names(app_fields), "n11")))
  expect_identical(back$family, "Jones")
  expect_identical(back$error, "global")
  for (name in setdiff(names(back), c("family", "error"))) {
    if (is.numeric(s[[name]])) {
      expect_identical(as.double(back[[name]]), as.double(s[[name]]),
                       label = name)
    } else {
      expect_identical(back[[name]], s[[name]], label = name)
    }
  }
  # A Parashar address has the Parashar fields alone.
  back <- app_link_setting(app_link_query(parashar_setting))
  expect_identical(names(back),
                   c("family", "error", intersect(names(app_fields),
                                                  app_field_names("Parashar"))))
  # The fields get the same exact numbers.
  for (x in list(50.00000000000001, 0.1, 1 / 3, 1e-300, 60L, -0.1)) {
    expect_identical(as.double(app_number_text(x)), as.double(x))
  }
  expect_identical(app_number_text(0.1), "0.1")
  # The family as its plain name, and no constraint field but those filled.
  for (setting in list(parashar_setting, jones_setting)) {
    query <- app_link_query(setting)
    expect_match(query, paste0("&family=", setting$family, "&"), fixed = TRUE)
    expect_false(grepl("limit_", query), label = query)
  }
  query <- app_link_query(c(parashar_setting, list(limit_N1 = "12", limit_r1 = "")))
  expect_identical(regmatches(query, gregexpr("limit_[^&]*", query))[[1L]],
                   "limit_N1=12")
})

test_that("every design of the frontier can be shown, the optimal one first", {
  f <- parashar_designs(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 50, nthreads = 1,
                        progress = FALSE)
  df <- as.data.frame(f)
  choices <- app_design_choices(f)
  expect_identical(unname(c(choices)), as.character(seq_len(nrow(df))))
  expect_identical(unname(attr(choices, "selected")),
                   as.character(which(df$optimal)))
  # Each label gives the design's Nmax and EN; those of the table their
  # number there.
  expect_identical(sub(".*: Nmax ([0-9]+),.*", "\\1", names(choices)),
                   as.character(df$Nmax))
  tab <- app_design_table(f)
  shown <- attr(tab, "frontier_rows")
  expect_identical(sub("\\. .*", "", names(choices)[shown]),
                   as.character(seq_along(shown)))
  expect_true(all(startsWith(names(choices)[-shown], "frontier design ")))
  expect_true(nrow(df) > length(shown))
  nothing <- parashar_designs(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 10, nthreads = 1,
                              progress = FALSE)
  expect_length(app_design_choices(nothing), 0L)
})

test_that("the fields changed since a search are named, numbers as numbers", {
  was <- c(jones_setting, list(limit_n12 = "0-10"))
  now <- modifyList(was, list(nmax = 61, r11 = 2L, n21 = 16, limit_n12 = "0 - 10",
                              limit_Nmax = "80", p0 = 0.1))
  expect_identical(app_changed_fields(was, now), c("nmax", "n21", "limit_Nmax"))
  expect_identical(app_changed_fields(was, was), character())
  expect_identical(app_changed_fields(was, modifyList(was, list(family = "Parashar"))),
                   "family")
  # A field the family does not take is no change of its setting.
  expect_identical(app_changed_fields(parashar_setting,
                                      modifyList(parashar_setting, list(n11 = 3))),
                   character())
  expect_identical(app_and(c("a", "b", "c")), "a, b and c")
  expect_identical(app_and("a"), "a")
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
  # A plain link reads as Shiny's form does; one with none of the family
  # and the fields carries no setting.
  expect_identical(app_link_setting("?alpha=0.1&family=Jones&x=1"),
                   list(family = "Jones", alpha = 0.1))
  expect_null(app_link_setting("?_inputs_&design=3"))
  expect_null(app_link_setting(""))
  # What a link lacks for its search is named, in the page's order; a
  # Jones stage 1 left out lacks nothing: the search searches it.
  jones_link <- jones_setting[c("family", "alpha", "beta", "p0", "p1", "p2",
                                "r21")]
  expect_identical(app_link_missing(jones_link), c("nmax", "prop2"))
  expect_identical(app_missing_text(app_link_missing(jones_link)),
                   "The link lacks nmax and prop2: enter them, then press Search.")
  expect_identical(app_link_missing(jones_setting[c(
    "family", "alpha", "beta", "p0", "p1", "p2", "prop2", "nmax")]), character())
  expect_identical(app_link_missing(parashar_setting[c("family", app_field_names("Parashar"))]),
                   character())
  expect_identical(app_link_missing(parashar_setting["alpha"]), "family")
  # Such values get the searches' messages.
  checked <- app_check_setting(modifyList(jones_setting, s))
  expect_identical(checked$errors[["p0"]],
                   '`p0` must be a single number in [0, 1]; got "abc".')
  expect_match(checked$errors[["r11"]], "got a vector of length 2")
})

test_that("constraint fields are read as limits, checked each alone, and passed only when filled", {
  skip_if_not_installed("jsonlite")
  cases <- list(list("", NULL), list(" ", NULL), list("12", 12),
                list("0-15", c(0, 15)), list("3 to 7", c(3, 7)),
                list("2:9", c(2, 9)), list("1..4", c(1, 4)),
                list("0, 40", c(0, 40)), list("abc", "abc"),
                list("-3", "-3"), list("5-2", c(5, 2)))
  for (case in cases) {
    expect_identical(app_limit_value(case[[1]]), case[[2]], label = case[[1]])
  }
  s <- modifyList(parashar_setting,
                  list(limit_n21 = "0-15", limit_N2s = "40", limit_r1 = "",
                       limit_n2both = "3", limit_n11 = "9-2"))
  # n2both is a Jones integer: a Parashar search leaves it alone.
  expect_identical(app_limits(s), list(n11 = c(9, 2), n21 = c(0, 15),
                                       N2s = 40))
  checked <- app_check_setting(s)
  expect_false(checked$ok)
  expect_identical(checked$errors[["limit_n11"]],
                   "`limits$n11` must be a whole number or a pair c(lo, hi) of whole numbers from 0 to 1000 with lo <= hi; got c(9, 2).")
  expect_identical(checked$errors[c("limit_n21", "limit_N2s")],
                   c(limit_n21 = "", limit_N2s = ""))
  s$limit_n11 <- ""
  expect_true(app_check_setting(s)$ok)
  expect_identical(app_search_call(s, 1)$args$limits,
                   list(n21 = c(0, 15), N2s = 40))
  expect_null(app_search_call(parashar_setting, 1)$args$limits)
  # The background search gives what the search gives with those limits.
  limited <- modifyList(parashar_setting, list(limit_n21 = "0-2", limit_N1 = "12"))
  call <- app_search_call(limited, 1)
  want <- parashar_designs(0.2, 0.2, 0.2, 0.6, 0.6, nmax = 16, nthreads = 1,
                           limits = list(n21 = c(0, 2), N1 = 12))
  expect_true(want$found)
  expect_identical(as.data.frame(app_background_search(call$fun, call$args)$value),
                   as.data.frame(want))
  # The address keeps the filled constraint fields of the family as typed.
  back <- app_link_setting(app_link_query(s))
  expect_identical(back$limit_n21, "0-15")
  expect_identical(back$limit_N2s, 40L)
  expect_null(back$limit_n2both)
  expect_identical(app_limit_text(back$limit_N2s), "40")
  expect_identical(app_limit_text(c(0, 15)), "0-15")
  # A refused limit goes beside its field.
  refusal <- list(error = errorCondition(
    "`limits$N2s` must be a whole number; got 2.", class = "tarnwick_bad_argument"))
  expect_identical(names(app_outcome(refusal, 0)$field_errors), "limit_N2s")
})

test_that("the background searches end when the app's process ends, however it ends", {
  skip_if_not_installed("callr")
  skip_if_not_installed("ps")
  skip_on_os("windows")
  # A stand-in for the app: a separate R process whose background session
  # runs a search that cannot end within minutes anywhere (long_parashar),
  # as a page's search does; it writes that session's pid once the search
  # runs, then waits to be killed.
  app <- function(pid_file, lib, call) {
    library(tarnwick, lib.loc = lib)
    rs <- tarnwick:::app_new_worker()
    rs$poll_process(30000)
    rs$read()
    rs$call(tarnwick:::app_background_search, call)
    writeLines(as.character(rs$get_pid()), pid_file)
    Sys.sleep(3600)
  }
  lib <- dirname(getNamespaceInfo(asNamespace("tarnwick"), "path"))
  call <- app_search_call(c(list(family = "Parashar"), long_parashar), 1)
  # Gone, or ended and left for its new parent to reap.
  ended <- function(pid) {
    h <- tryCatch(ps::ps_handle(pid), error = function(e) NULL)
    is.null(h) || !ps::ps_is_running(h) ||
      identical(tryCatch(ps::ps_status(h), error = function(e) "zombie"),
                "zombie")
  }
  for (name in c("SIGTERM", "SIGKILL")) {
    signal <- get(name, envir = asNamespace("tools"))
    pid_file <- tempfile()
    proc <- callr::r_bg(app, list(pid_file, lib, call))
    deadline <- Sys.time() + 60
    while (!file.exists(pid_file) && proc$is_alive() && Sys.time() < deadline) {
      Sys.sleep(0.1)
    }
    expect_true(file.exists(pid_file))
    pid <- as.integer(readLines(pid_file))
    expect_false(ended(pid))
    proc$signal(signal)
    proc$wait(10000)
    expect_false(proc$is_alive())
    deadline <- Sys.time() + 30
    while (!ended(pid) && Sys.time() < deadline) Sys.sleep(0.1)
    expect_true(ended(pid), label = paste("the search after", name))
    if (!ended(pid)) tools::pskill(pid, tools::SIGKILL)
    unlink(pid_file)
  }
})

test_that("a family that is none of ours is the setting's one error, named", {
  # The page's radio buttons offer only ours; its websocket can send anything.
  fields <- lapply(app_fields, `[[`, "value")
  for (family in list("junk", NA_character_, c("Jones", "Parashar"), list(1),
                      NULL, 1, "")) {
    s <- c(list(family = family), fields)
    checked <- app_check_setting(s)
    label <- describe_value(family)
    expect_false(checked$ok, label = label)
    expect_identical(names(checked$errors), "family", label = label)
    expect_identical(checked$errors[["family"]],
                     sprintf("The family is %s: choose Parashar or Jones.",
                             describe_value(family)), label = label)
  }
})

test_that("a tab's message is in the page's words: a count left empty, not NULL", {
  d <- parashar_designs(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 50, nthreads = 1,
                        progress = FALSE)$optimal
  # x12 beside an x11 that stopped subgroup 1: R's message asks for NULL.
  counts <- list(x11 = d$r11 - 1L, x21 = 0L, x12 = 1L)
  r_message <- tryCatch(do.call(parashar_inference, c(list(d), counts)),
                        error = conditionMessage)
  expect_match(r_message, "must be NULL", fixed = TRUE)
  shown <- app_analysis(d, counts)$message
  expect_identical(shown, sub("must be NULL", "must be left empty", r_message,
                              fixed = TRUE))
})

test_that("an empty field is said to be empty, not NA", {
  s <- modifyList(jones_setting, list(nmax = NA))
  want <- sub("; got NA.", "; the field is empty.", search_message(s), fixed = TRUE)
  expect_match(want, "the field is empty.$")
  expect_identical(app_check_setting(s)$errors[["nmax"]], want)
})

test_that("the error rule is a field: checked, passed to the search, kept in the address", {
  skip_if_not_installed("jsonlite")
  for (rule in c("global", "strong")) {
    s <- c(parashar_setting, list(error = rule))
    expect_true(app_check_setting(s)$ok, label = rule)
    expect_identical(app_search_call(s)$args$error, rule)
    expect_identical(app_link_setting(app_link_query(s))$error, rule)
  }
  # A rule that is neither gets the searches' own message beside the field.
  bad <- c(parashar_setting, list(error = "weak"))
  want <- tryCatch(parashar_designs(0.2, 0.2, 0.2, 0.6, 0.6, nmax = 16,
                                    error = "weak", nthreads = 1),
                   tarnwick_bad_argument = conditionMessage)
  expect_match(want, "^`error`")
  expect_identical(app_check_setting(bad)$errors[["error"]], want)
  expect_false(app_check_setting(bad)$ok)
  # A changed rule marks the results, a setting without one reads as the
  # default.
  expect_identical(app_changed_fields(parashar_setting,
                                      c(parashar_setting, list(error = "strong"))),
                   "error")
  expect_identical(app_changed_fields(parashar_setting,
                                      c(parashar_setting, list(error = "global"))),
                   character())
  # The table shows the strong familywise error beside the type I error,
  # as the frontier has it.
  f <- parashar_designs(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 50, nthreads = 1,
                        progress = FALSE)
  tab <- app_design_table(f)
  expect_identical(names(tab)[match("typeI_error", names(tab)) + 1L], "fwer_strong")
  expect_identical(tab$fwer_strong,
                   f$table$fwer_strong[attr(tab, "frontier_rows")])
  expect_match(app_search_note(f), "fwer_strong may exceed it")
})

test_that("a Jones stage 1 left empty is searched, and the page says so", {
  s <- modifyList(jones_setting, list(nmax = 36, n11 = NA, r11 = NA))
  s["r21"] <- list(NULL)
  expect_true(app_check_setting(s)$ok)
  call <- app_search_call(s, nthreads = 1)
  expect_identical(intersect(names(call$args), c("n11", "n21", "r11", "r21")),
                   "n21")
  f <- do.call(get(call$fun, envir = asNamespace("tarnwick")), call$args)
  want <- jones_designs(0.1, 0.2, 0.1, 0.3, 0.3, prop2 = 0.5, nmax = 36,
                        n21 = 15, nthreads = 1, progress = FALSE)
  expect_identical(as.data.frame(f), as.data.frame(want))
  expect_match(app_search_note(f), paste(
    "stage 1 searched, with n21 = 15 given, so the minimax and optimal",
    "designs are the best of the Jones designs with n21 = 15"))
  whole <- jones_designs(0.1, 0.2, 0.1, 0.3, 0.3, prop2 = 0.5, nmax = 36,
                         nthreads = 1, progress = FALSE)
  expect_match(app_search_note(whole),
               "stage 1 searched, so .* the best of every Jones design within nmax")
  given <- jones_designs(0.1, 0.2, 0.1, 0.3, 0.3, prop2 = 0.5, nmax = 40,
                         n11 = 10, n21 = 10, r11 = 1, r21 = 1, nthreads = 1,
                         progress = FALSE)
  expect_match(app_search_note(given), "stage 1 given .*this stage 1 only")
  # A stage-1 field with a value that is no number is still refused.
  expect_match(app_check_setting(modifyList(s, list(n11 = "abc")))$errors[["n11"]],
               '^`n11` must be .*got "abc"')
})

test_that("argument_named() reads the condition's argument, else the message", {
  w <- warningCondition("`p1` is close to p0", class = "tarnwick_weak_alternative")
  w$argument <- "p2"
  cases <- list(list(w, "p2"),
                list(warningCondition("`p1` is close to p0"), "p1"),
                list("`nmax` must be", "nmax"))
  for (case in cases) expect_identical(argument_named(case[[1]]), case[[2]])
  # The package's weak-alternative warning records the rate it is about.
  named <- tryCatch(warn_weak_alternative(0.2, 0.6, 0.2, NULL),
                    tarnwick_weak_alternative = argument_named)
  expect_identical(named, "p2")
})

test_that("the outcome table shows each path's level as its p-value", {
  t <- data.frame(p_value = c(0.5, 3e-5, 0, 1e-4), level = c(0.0309, 2e-6, 0.1, 1))
  shown <- app_outcomes_shown(cbind(t, mle = 0, umvue = 0, median_unbiased = 0,
                                    conf_low = 0, conf_high = 1))
  expect_identical(shown$p_value, c("0.5000", "3.0e-05", "0.0000", "0.0001"))
  expect_identical(shown$level, c("0.0309", "2.0e-06", "0.1000", "1.0000"))
})

test_that("the tabs pass the sizes treated, the re-plan, the prior and other true rates", {
  d <- parashar_designs(0.1, 0.2, 0.1, 0.3, 0.3, nmax = 50, nthreads = 1,
                        progress = FALSE)$optimal
  # Stage 2 of subgroup 1 ran with fewer patients: the adapted analysis.
  counts <- list(x11 = d$r11, x21 = d$r21, x12 = 1L, x22 = 1L,
                 n12 = d$n12 - 2L)
  a <- app_analysis(d, counts)
  expect_identical(a$message, "")
  expect_identical(format(a$report), format(do.call(parashar_inference,
                                                    c(list(d), counts))))
  expect_true(any(grepl(sprintf("n12 = %d (planned %d)", d$n12 - 2L, d$n12),
                        format(a$report), fixed = TRUE)))
  # Stage 1 ran with another n11: re-planned, and the analysis then takes
  # the re-planned design; kept boundaries are a message, not a warning.
  stage1 <- list(x11 = d$r11, x21 = d$r21, n11 = d$n11 + 1L)
  i <- app_interim(d, stage1, prior = c(1, 1))
  want <- parashar_interim(d, x11 = d$r11, x21 = d$r21, n11 = d$n11 + 1L,
                           prior = c(1, 1))
  expect_identical(format(i$report), format(want))
  expect_identical(app_replanned(i)$n11, d$n11 + 1L)
  expect_identical(as.data.frame(app_replanned(i)), as.data.frame(want$stage1$design))
  kept <- expect_silent(app_interim(d, stage1, replan = FALSE))
  expect_match(kept$message, "planned boundaries are kept")
  expect_null(app_replanned(kept))
  expect_null(app_replanned(app_interim(d, stage1[1:2])))
  expect_match(app_interim(d, stage1[1:2], prior = c(NA, 1))$message, "^`prior`")
  # On the page the re-plan is a background search: until its outcome is
  # there the interim holds the re-plan wanted, and searches nothing; a
  # stage-1 size the interim refuses is its message, before any search.
  none <- list(outcome = function(want) NULL, text = function(want) "waiting")
  pending <- app_interim(d, stage1, prior = c(1, 1), replans = none)
  expect_null(pending$report)
  expect_identical(pending$message, "waiting")
  expect_identical(pending$replan$stage1, list(n11 = d$n11 + 1L, n21 = d$n21))
  expect_identical(pending$replan$sizes, list(n11 = d$n11 + 1L))
  ready <- list(outcome = function(want) {
    list(design = app_background_replan(want$design, want$stage1, 1L))
  }, text = function(want) "")
  expect_identical(format(app_interim(d, stage1, prior = c(1, 1),
                                      replans = ready)$report), format(want))
  for (bad in list(0L, 1.5, -1L)) {
    refused <- app_interim(d, modifyList(stage1, list(n11 = bad)),
                           replans = none)
    r_message <- tryCatch(parashar_interim(d, x11 = d$r11, x21 = d$r21, n11 = bad),
                          error = conditionMessage)
    expect_null(refused$replan)
    expect_identical(refused$message, app_page_words(r_message))
  }
  # Other true rates: the scenario grid; an empty field takes the planned
  # rate, a bad one gets the function's message.
  rates <- list(list("0.1, 0.3 0.5", c(0.1, 0.3, 0.5)), list(" ", NULL),
                list("", NULL), list("0.1,x", "0.1,x"), list(NA, NULL))
  for (r in rates) expect_identical(app_rates_value(r[[1]]), r[[2]])
  g <- app_scenarios(d, c(0.1, 0.5), NULL)
  expect_identical(format(g$report),
                   format(parashar_oc(d, p1 = c(0.1, 0.5), p2 = 0.3, grid = TRUE)))
  expect_match(app_scenarios(d, "0.1,x", NULL)$message, "^`p1`")
  expect_null(app_scenarios(d, NULL, NULL)$report)
})
