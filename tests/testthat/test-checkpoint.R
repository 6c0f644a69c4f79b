# Checkpoints of scans, on real files: damaged and foreign files, saves that
# fail on a full disk, folders that cannot be written, locks held by other
# processes, and scans stopped part-way. A scan that must still be running
# when the test acts has a setting of `long_parashar` (helper-search.R),
# whose search cannot end within minutes on any machine; the test resumes
# with the grid without it, which the per-setting key makes possible.

long_row <- as.data.frame(long_parashar)

# Whether this session is root and may mount file systems (the tests that
# need a full or a read-only one mount a small tmpfs).
can_mount <- function() {
  if (Sys.info()[["sysname"]] != "Linux" ||
      !identical(suppressWarnings(system2("id", "-u", stdout = TRUE)), "0")) {
    return(FALSE)
  }
  dir <- tempfile("mount-probe-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  ok <- system2("mount", c("-t", "tmpfs", "-o", "size=16k", "tmpfs", dir),
                stdout = FALSE, stderr = FALSE) == 0
  if (ok) system2("umount", dir)
  ok
}

# A new folder with a tmpfs of `size` mounted on it; umount_tmpfs() removes
# both.
mount_tmpfs <- function(size) {
  dir <- tempfile("tmpfs-")
  dir.create(dir)
  status <- system2("mount", c("-t", "tmpfs", "-o", paste0("size=", size),
                               "tmpfs", dir))
  if (status != 0) stop("could not mount a tmpfs on ", dir)
  dir
}
umount_tmpfs <- function(dir) {
  system2("umount", dir)
  unlink(dir, recursive = TRUE)
}

file_bytes <- function(path) readBin(path, "raw", file.size(path))

# The header of a checkpoint and its entries, split where the format puts
# the blank line.
split_checkpoint <- function(bytes) {
  newlines <- which(bytes == as.raw(10L))
  end <- newlines[which(diff(newlines) == 1L)[1L]] + 1L
  list(header = bytes[seq_len(end)], payload = bytes[-seq_len(end)])
}
md5_of <- function(bytes) {
  tmp <- tempfile()
  on.exit(unlink(tmp))
  writeBin(bytes, tmp)
  unname(tools::md5sum(tmp))
}
# A checkpoint of the documented format, written here and not by the
# package: its header, then a line "<md5>\t<text>" per entry text.
checkpoint_text <- function(texts, format = 2, family = "Parashar",
                            version = as.character(packageVersion("tarnwick"))) {
  lines <- vapply(texts, function(t) paste0(md5_of(charToRaw(t)), "\t", t), "")
  paste0("tarnwick scan checkpoint\nformat: ", format, "\nfamily: ", family,
         "\nversion: ", version, "\n\n", paste0(lines, "\n", collapse = ""))
}
make_checkpoint <- function(path, ...) {
  writeBin(charToRaw(checkpoint_text(...)), path)
}
# The entry texts of a checkpoint file (each line without its MD5).
entry_texts <- function(path) {
  lines <- readLines(path)[-(1:5)]
  substring(lines, 34L)
}
# An entry text with field `name` set to `value`: the first of that name,
# or the last (the design's `EN` follows the setting's).
with_field <- function(text, name, value, last = FALSE) {
  sub(sprintf("%s(^|\t)%s=[^\t]*", if (last) "^(.*)" else "()", name),
      sprintf("\\1\\2%s=%s", name, value), text)
}

# What the folder of a checkpoint holds besides it: no temporary file and
# no lock once a scan has ended.
folder_files <- function(path) {
  list.files(dirname(path), all.files = TRUE, no.. = TRUE)
}

test_that("a scan stopped part-way resumes with what is missing, and again searches nothing", {
  short <- rbind(parashar_grid[1:3, ], parashar_grid[4:5, ])
  settings <- rbind(parashar_grid[1:3, ], long_row, parashar_grid[4:5, ])
  full <- parashar_scan(short, nthreads = 1, progress = FALSE)
  # The long search meets the stop as it starts: an interrupt (SIGINT, as
  # Ctrl-C sends) or a time limit, which ends it as R's time-limit error.
  # Either ends the scan and is not taken for a failed setting; the long
  # search cannot have ended before it.
  stops <- list(
    sigint = quote(tools::pskill(Sys.getpid(), tools::SIGINT)),
    time_limit = quote(setTimeLimit(elapsed = 0.5, transient = TRUE)))
  ended_as <- c(sigint = "interrupt",
                time_limit = gettext("reached elapsed time limit", domain = "R"))
  for (stop_with in names(stops)) {
    dir <- tempfile("checkpoint-")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE), add = TRUE)
    path <- file.path(dir, "scan.checkpoint")
    suppressMessages(trace(
      "parashar_design", bquote(if (nmax == 1000) .(stops[[stop_with]])),
      where = ns, print = FALSE))
    how <- tryCatch({
      capture.output(type = "message",
                     parashar_scan(settings, nthreads = 1, progress = FALSE,
                                   checkpoint = path))
      "returned"
    }, interrupt = function(c) "interrupt", error = conditionMessage,
    finally = {
      setTimeLimit(elapsed = Inf)
      suppressMessages(untrace("parashar_design", where = ns))
    })
    expect_identical(how, ended_as[[stop_with]], label = stop_with)
    expect_identical(folder_files(path), basename(path), label = stop_with)

    n <- count_searches("parashar_design", expect_message(
      resumed <- parashar_scan(short, nthreads = 1, progress = FALSE,
                               checkpoint = path),
      sprintf("Checkpoint \"%s\": 3 of 5 settings taken from it, 2 to search.",
              path), fixed = TRUE, class = "tarnwick_checkpoint_resumed"))
    expect_identical(n, 2L, label = stop_with)
    expect_identical(untimed(resumed), untimed(full), label = stop_with)
    # Once complete, the same call searches nothing, returns the same table
    # and leaves the file as it was.
    saved <- file_bytes(path)
    n <- count_searches("parashar_design", expect_message(
      again <- parashar_scan(short, nthreads = 1, progress = FALSE,
                             checkpoint = path),
      "5 of 5 settings taken from it, 0 to search", fixed = TRUE))
    expect_identical(n, 0L, label = stop_with)
    expect_identical(again, resumed, label = stop_with)
    expect_identical(file_bytes(path), saved, label = stop_with)
    expect_identical(folder_files(path), basename(path), label = stop_with)
  }
})

test_that("a grown grid searches only its new settings, and the file keeps every setting", {
  path <- tempfile(fileext = ".checkpoint")
  on.exit(unlink(path))
  run <- function(settings, ...) {
    n <- count_searches("parashar_design", suppressMessages(
      s <- parashar_scan(settings, nthreads = 1, progress = FALSE,
                         checkpoint = path, ...)))
    list(n = n, scan = s)
  }
  expect_identical(run(parashar_grid[1:4, ])$n, 4L)
  grown <- run(parashar_grid)
  expect_identical(grown$n, 4L)
  expect_identical(untimed(grown$scan),
                   untimed(parashar_scan(parashar_grid, nthreads = 1,
                                         progress = FALSE)))
  # Other settings and other criteria are searched and added; what the file
  # held stays, so each of these calls searches nothing the second time.
  other <- transform(parashar_grid, nmax = nmax + 1)
  expect_identical(run(other)$n, 8L)
  frontier <- count_searches("parashar_designs", suppressMessages(
    parashar_scan(parashar_grid[1:2, ], c("optimal", "minimax"),
                  nthreads = 1, progress = FALSE, checkpoint = path)))
  expect_identical(frontier, 2L)
  expect_identical(run(parashar_grid)$n, 0L)
  expect_identical(run(other[3:8, ])$n, 0L)
  frontier <- count_searches("parashar_designs", suppressMessages(
    parashar_scan(parashar_grid[1:2, ], c("minimax", "optimal"),
                  nthreads = 1, progress = FALSE, checkpoint = path)))
  expect_identical(frontier, 0L)
  # No bound in `EN` is no column `EN`; a bound is another setting.
  expect_identical(run(cbind(parashar_grid, EN = NA))$n, 0L)
  bounded <- run(cbind(parashar_grid[1:2, ], EN = 30))
  expect_identical(bounded$n, 2L)
  expect_identical(bounded$scan$EN_bound, c(30, 30))
})

test_that("a failed setting is not kept in the checkpoint and is searched again", {
  path <- tempfile(fileext = ".checkpoint")
  on.exit(unlink(path))
  settings <- parashar_grid[1:3, ]
  settings$nmax <- c(16, 13, 14)
  suppressMessages(trace("parashar_design",
                         quote(if (nmax == 13) stop("the search broke")),
                         where = ns, print = FALSE))
  expect_warning(parashar_scan(settings, nthreads = 1, progress = FALSE,
                               checkpoint = path), "1 of 3 settings failed")
  suppressMessages(untrace("parashar_design", where = ns))
  n <- count_searches("parashar_design", expect_message(
    s <- parashar_scan(settings, nthreads = 1, progress = FALSE,
                       checkpoint = path),
    "2 of 3 settings taken from it, 1 to search", fixed = TRUE))
  expect_identical(n, 1L)
  expect_true(all(is.na(s$error)))
})

test_that("a damaged, old or foreign checkpoint is refused by name and left as it is", {
  path <- tempfile(fileext = ".checkpoint")
  on.exit(unlink(path))
  parashar_scan(parashar_grid, nthreads = 1, progress = FALSE,
                checkpoint = path)
  good <- file_bytes(path)
  texts <- entry_texts(path)
  expect_identical(rawToChar(good), checkpoint_text(texts))

  lines <- strsplit(rawToChar(good), "\n")[[1]]
  edited <- lines
  edited[6] <- with_field(edited[6], "nmax", "15")
  old_rds <- list(format = "tarnwick scan checkpoint", version = 1L,
                  key = list(), results = list())
  cases <- list(
    list(function() writeLines(edited, path),
         "is damaged: line 6 does not match its checksum"),
    list(function() writeBin(good[seq_len(length(good) - 100)], path),
         "is damaged: its last line is incomplete"),
    list(function() writeBin(good[seq_len(30)], path),
         "is damaged: its last line is incomplete"),
    list(function() writeBin(c(good[1:40], as.raw(10L)), path),
         "is damaged: its header is not one tarnwick writes"),
    list(function() writeBin(as.raw(1:200), path),
         "is not a tarnwick checkpoint"),
    list(function() writeBin(c(good, as.raw(c(0xff, 10L))), path),
         "is damaged: it holds bytes that tarnwick does not write"),
    list(function() saveRDS(old_rds, path),
         "is an .rds file, the format of checkpoints of earlier versions of tarnwick, which is not read"),
    list(function() saveRDS(old_rds, path, compress = FALSE),
         "is an .rds file"),
    list(function() make_checkpoint(path, texts, format = 1),
         "is in checkpoint format 1 of earlier versions of tarnwick, which is not read"),
    list(function() make_checkpoint(path, texts, format = 3),
         "is in checkpoint format 3, which this version of tarnwick does not read"),
    list(function() make_checkpoint(path, texts, version = "0.0.1"),
         "was written by another version of tarnwick (0.0.1; this is"),
    list(function() writeLines(c(lines, "not an entry"), path),
         "is damaged: line 14 is not an entry")
  )
  for (case in cases) {
    case[[1]]()
    before <- file_bytes(path)
    n <- count_searches("parashar_design", expect_error(
      parashar_scan(parashar_grid, nthreads = 1, progress = FALSE,
                    checkpoint = path),
      sprintf("`checkpoint` \"%s\" %s", path, case[[2]]), fixed = TRUE,
      class = "tarnwick_bad_checkpoint"))
    expect_identical(n, 0L)
    expect_identical(file_bytes(path), before)
  }
  writeBin(good, path)
  expect_error(jones_scan(jones_grid, progress = FALSE, checkpoint = path),
               "was written for a scan with another family (Parashar)",
               fixed = TRUE, class = "tarnwick_bad_checkpoint")
  expect_identical(file_bytes(path), good)
  expect_false(file.exists(paste0(path, ".lock")))
})

test_that("crafted entries with a valid checksum are refused, never read as designs", {
  path <- tempfile(fileext = ".checkpoint")
  on.exit(unlink(path))
  settings <- parashar_grid[c(1, 8), ]
  parashar_scan(settings, nthreads = 1, progress = FALSE, checkpoint = path)
  texts <- entry_texts(path)
  # The second setting (alpha 0.2, p1 0.6, nmax 16) has a design.
  expect_match(texts[2], "\tfound=TRUE\t")
  found <- texts[2]
  bits <- function(x) sprintf("%a", x)
  crafted <- list(
    n21_negative = with_field(found, "n21", "-1493172217"),
    n21_huge = with_field(found, "n21", "99999999999"),
    r1_beyond_nmax = with_field(found, "r1", "17"),
    r1_not_a_number = with_field(found, "r1", "1e3"),
    r1_expression = with_field(found, "r1", "system('true')"),
    power_above_1 = with_field(found, "power", bits(1.5)),
    power_decimal = with_field(found, "power", "0.9"),
    EN_beyond_nmax = with_field(found, "EN", bits(1e300), last = TRUE),
    EN_negative = with_field(found, "EN", bits(-1), last = TRUE),
    alpha_of_2 = with_field(found, "alpha", bits(2)),
    nmax_of_a_million = with_field(found, "nmax", "1000000"),
    nmax_a_sequence = with_field(found, "nmax", "1:1e10"),
    threads_0 = with_field(found, "nthreads", "0"),
    seconds_negative = with_field(found, "seconds", bits(-1)),
    found_but_empty = with_field(with_field(found, "r1", "NA"), "found", "TRUE"),
    not_found_with_figures = with_field(found, "found", "FALSE"),
    criteria_unknown = with_field(found, "criteria", "best"),
    design_other = with_field(found, "design", "minimax"),
    limits_junk = sub("\tEN=NA\t", "\tEN=NA\tlimits=x\t", found),
    field_renamed = sub("\tr2=", "\tr3=", found),
    field_dropped = sub("\tr2=[^\t]*", "", found),
    field_added = paste0(found, "\textra=1"),
    no_fields = "",
    only_a_name = "alpha"
  )
  for (case in names(crafted)) {
    make_checkpoint(path, c(texts[1], crafted[[case]]))
    n <- count_searches("parashar_design", expect_error(
      parashar_scan(settings, nthreads = 1, progress = FALSE,
                    checkpoint = path),
      sprintf("`checkpoint` \"%s\" is not a checkpoint tarnwick wrote: line 7 holds no entry of a Parashar scan (",
              path), fixed = TRUE, class = "tarnwick_bad_checkpoint",
      label = case))
    expect_identical(n, 0L, label = case)
  }
  # The entries as written are read again, and give the designs searched.
  make_checkpoint(path, texts)
  expect_identical(
    attr(suppressMessages(parashar_scan(settings, nthreads = 1,
                                        progress = FALSE, checkpoint = path)),
         "designs"),
    attr(parashar_scan(settings, nthreads = 1, progress = FALSE), "designs"))
})

test_that("a checkpoint with any one bit flipped is refused by name, in a child process that does not crash", {
  skip_if_not_installed("callr")
  path <- tempfile(fileext = ".checkpoint")
  on.exit(unlink(path))
  parashar_scan(parashar_grid, nthreads = 1, progress = FALSE,
                checkpoint = path)
  good <- file_bytes(path)
  header_bits <- 8L * length(split_checkpoint(good)$header)
  # Every bit of the header, and payload bits drawn at random (in the
  # child, whose random numbers are its own).
  outcomes <- callr::r(function(good, path, grid, header_bits, draws) {
    set.seed(20261224)
    bits <- c(seq_len(header_bits),
              sample(seq(header_bits + 1L, 8L * length(good)), draws))
    outcome <- character(length(bits))
    for (k in seq_along(bits)) {
      byte <- (bits[k] - 1L) %/% 8L + 1L
      flipped <- good
      flipped[byte] <- xor(flipped[byte],
                           as.raw(bitwShiftL(1L, (bits[k] - 1L) %% 8L)))
      writeBin(flipped, path)
      got <- tryCatch({
        tarnwick::parashar_scan(grid, nthreads = 1, progress = FALSE,
                                checkpoint = path)
        "read"
      }, tarnwick_bad_checkpoint = function(e) {
        if (grepl(sprintf("`checkpoint` \"%s\" ", path), conditionMessage(e),
                  fixed = TRUE)) "refused" else conditionMessage(e)
      }, error = function(e) paste("other error:", conditionMessage(e)),
      warning = function(w) paste("warning:", conditionMessage(w)),
      message = function(m) paste("message:", conditionMessage(m)))
      if (!identical(readBin(path, "raw", length(good) + 1L), flipped)) {
        got <- paste(got, "and the file changed")
      }
      outcome[k] <- got
    }
    data.frame(bit = bits, outcome = outcome)
  }, args = list(good = good, path = path, grid = parashar_grid,
                 header_bits = header_bits, draws = 600L))
  expect_identical(nrow(outcomes), header_bits + 600L)
  expect_identical(outcomes$bit[outcomes$outcome != "refused"], integer(0))
  expect_identical(unique(outcomes$outcome), "refused")
})

test_that("a save that fails keeps the old file and warns once with the reason, or stops when asked", {
  skip_if_not(can_mount(), "needs root and a system that lets it mount a tmpfs")
  dir <- mount_tmpfs("64k")
  on.exit(umount_tmpfs(dir))
  path <- file.path(dir, "scan.checkpoint")
  grid <- expand.grid(alpha = c(0.15, 0.2), beta = 0.2, p0 = 0.2,
                      p1 = c(0.5, 0.6), p2 = c(0.6, 0.7), nmax = c(12, 14, 16, 18))
  first <- grid[1:16, ]
  parashar_scan(first, nthreads = 1, progress = FALSE, checkpoint = path)
  saved <- file_bytes(path)
  # The disk filled but for two pages: enough for the scan's test file and
  # its lock, not for a checkpoint of more settings, which is cut short.
  filler <- file.path(dir, "filler")
  suppressWarnings(writeBin(raw(65536), filler))
  room <- file.size(filler)
  unlink(filler)
  writeBin(raw(room - 8192), filler)
  # What the file holds after a save that failed: what it held, and the
  # entries appended whole before the disk filled.
  expect_kept <- function() {
    now <- file_bytes(path)
    expect_identical(now[seq_along(saved)], saved)
    kept <- length(ns$read_checkpoint(path, "Parashar", NULL))
    expect_gte(kept, 16L)
    expect_lt(kept, nrow(grid))
  }

  expected <- parashar_scan(grid, nthreads = 1, progress = FALSE)
  warned <- list()
  s <- withCallingHandlers(
    parashar_scan(grid, nthreads = 1, progress = FALSE, checkpoint = path),
    tarnwick_checkpoint_not_saved = function(w) {
      warned[[length(warned) + 1L]] <<- w
      invokeRestart("muffleWarning")
    },
    tarnwick_checkpoint_resumed = function(m) invokeRestart("muffleMessage"))
  expect_identical(length(warned), 1L)
  expect_match(conditionMessage(warned[[1]]), sprintf(
    "Could not save the checkpoint \"%s\": .*(No space left on device|bytes reached the file).*\\. The file keeps what it held before; the scan goes on with its results in memory",
    path))
  expect_identical(untimed(s), untimed(expected))
  expect_kept()
  saved <- file_bytes(path)
  expect_setequal(folder_files(path), c(basename(path), "filler"))

  n <- count_searches("parashar_design", expect_error(
    suppressMessages(parashar_scan(grid, nthreads = 1, progress = FALSE,
                                   checkpoint = path,
                                   checkpoint_errors = "stop")),
    sprintf("Could not save the checkpoint \"%s\": ", path), fixed = TRUE,
    class = "tarnwick_checkpoint_error"))
  expect_identical(n, 1L)
  expect_identical(file_bytes(path), saved)
  expect_setequal(folder_files(path), c(basename(path), "filler"))
})

test_that("a checkpoint in a folder that cannot be written is refused before any search", {
  root <- can_mount()
  if (root) {
    # Root writes past permission bits: the folder is a read-only mount.
    dir <- mount_tmpfs("64k")
    on.exit(umount_tmpfs(dir))
  } else {
    dir <- tempfile("read-only-")
    dir.create(dir)
    on.exit(unlink(dir, recursive = TRUE))
  }
  path <- file.path(dir, "scan.checkpoint")
  parashar_scan(parashar_grid[1:2, ], nthreads = 1, progress = FALSE,
                checkpoint = path)
  if (root) {
    expect_identical(system2("mount", c("-o", "remount,ro", dir)), 0L)
  } else {
    Sys.chmod(dir, "0555")
    on.exit(Sys.chmod(dir, "0755"), add = TRUE)
  }
  for (file in c(path, file.path(dir, "new.checkpoint"))) {
    n <- count_searches("parashar_design", expect_error(
      parashar_scan(parashar_grid, nthreads = 1, progress = FALSE,
                    checkpoint = file),
      sprintf("`checkpoint` must be a path in a folder where this session can write files; a test file in \"%s\" could not be written (",
              dir), fixed = TRUE, class = "tarnwick_bad_argument"))
    expect_identical(n, 0L)
  }
  expect_identical(folder_files(path), basename(path))
})

test_that("a checkpoint in use by another process is refused at once; a lock whose process is gone is taken over", {
  skip_if_not_installed("callr")
  path <- tempfile(fileext = ".checkpoint")
  lock <- paste0(path, ".lock")
  on.exit(unlink(c(path, lock)))
  # The other scan saves two settings, then stays in the long one.
  other <- callr::r_bg(function(settings, path) {
    tarnwick::parashar_scan(settings, nthreads = 1, progress = FALSE,
                            checkpoint = path)
  }, args = list(rbind(parashar_grid[1:2, ], long_row), path))
  on.exit(other$kill(), add = TRUE)
  # A read that meets a save's append half-done sees an incomplete last
  # line; the wait reads again.
  saved <- function() {
    if (!file.exists(path)) return(0L)
    tryCatch(length(ns$read_checkpoint(path, "Parashar", NULL)),
             tarnwick_bad_checkpoint = function(e) 0L)
  }
  deadline <- Sys.time() + 120
  while (saved() < 2L && other$is_alive() && Sys.time() < deadline) {
    Sys.sleep(0.05)
  }
  expect_identical(saved(), 2L)
  expect_true(file.exists(lock))

  started <- Sys.time()
  n <- count_searches("parashar_design", expect_error(
    parashar_scan(parashar_grid, nthreads = 1, progress = FALSE,
                  checkpoint = path),
    sprintf("`checkpoint` \"%s\" is in use by another scan: it is locked by the scan of process %d on host %s (lock file \"%s\").",
            path, other$get_pid(), Sys.info()[["nodename"]], lock),
    fixed = TRUE, class = "tarnwick_checkpoint_in_use"))
  expect_identical(n, 0L)
  expect_true(other$is_alive())

  # Killed, the other scan leaves its lock behind; its process is gone, so
  # the next scan takes the lock over and finds the two settings saved.
  other$kill()
  other$wait()
  expect_true(file.exists(lock))
  n <- count_searches("parashar_design", expect_message(
    s <- parashar_scan(parashar_grid[1:4, ], nthreads = 1, progress = FALSE,
                       checkpoint = path),
    "2 of 4 settings taken from it, 2 to search", fixed = TRUE))
  expect_identical(n, 2L)
  expect_false(file.exists(lock))
  expect_identical(untimed(s), untimed(parashar_scan(
    parashar_grid[1:4, ], nthreads = 1, progress = FALSE)))
})

test_that("Ctrl-C stops a scan on workers and what finished stays in the checkpoint", {
  skip_if_not_installed("future")
  skip_if_not_installed("callr")
  skip_on_os("windows")
  path <- tempfile(fileext = ".checkpoint")
  on.exit(unlink(c(path, paste0(path, ".lock"))))
  old <- future::plan(future::multisession, workers = 2)
  on.exit(suppressWarnings(future::plan(old)), add = TRUE)
  # Each worker tells its process id while both are busy, so that the one
  # left in the long search can be ended after the test.
  probes <- lapply(1:2, function(k) future::future({
    loadNamespace("tarnwick")
    Sys.sleep(0.5)
    Sys.getpid()
  }))
  pids <- vapply(probes, future::value, 0L)
  end_workers <- function() {
    for (pid in pids) tools::pskill(pid, tools::SIGKILL)
    pids <<- integer(0)
  }
  on.exit(end_workers(), add = TRUE, after = FALSE)
  short <- rbind(parashar_grid[1:3, ], parashar_grid[4:5, ])
  settings <- rbind(parashar_grid[1:3, ], long_row, parashar_grid[4:5, ])
  # A SIGINT to this session, as Ctrl-C sends, from a process beside it
  # once the checkpoint holds two settings; the long one is then still
  # running on a worker.
  watcher <- callr::r_bg(function(path, pid) {
    saved <- function() {
      if (!file.exists(path)) return(0L)
      read <- asNamespace("tarnwick")$read_checkpoint
      tryCatch(length(read(path, "Parashar", NULL)),
               error = function(e) 0L)
    }
    deadline <- Sys.time() + 120
    while (saved() < 2L && Sys.time() < deadline) Sys.sleep(0.02)
    tools::pskill(pid, tools::SIGINT)
  }, args = list(path, Sys.getpid()))
  on.exit(watcher$kill(), add = TRUE)
  how <- tryCatch({
    parashar_scan(settings, nthreads = 1, progress = FALSE,
                  checkpoint = path)
    "returned"
  }, interrupt = function(c) "interrupt")
  expect_identical(how, "interrupt")
  watcher$wait()
  expect_false(file.exists(paste0(path, ".lock")))

  saved <- length(ns$read_checkpoint(path, "Parashar", NULL))
  expect_gte(saved, 2L)
  expect_lte(saved, 5L)
  end_workers()
  suppressWarnings(future::plan(future::sequential))
  n <- count_searches("parashar_design", expect_message(
    resumed <- parashar_scan(short, nthreads = 1, progress = FALSE,
                             checkpoint = path),
    sprintf("%d of 5 settings taken from it, %d to search", saved,
            5L - saved), fixed = TRUE))
  expect_identical(n, 5L - saved)
  expect_identical(untimed(resumed),
                   untimed(parashar_scan(short, nthreads = 1,
                                         progress = FALSE)))
})

test_that("a checkpoint path that is no regular file, or too long a name, is refused before any search", {
  skip_on_os("windows")
  dir <- tempfile("kinds-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  fifo <- file.path(dir, "fifo.checkpoint")
  skip_if_not(system2("mkfifo", shQuote(fifo)) == 0, "needs mkfifo")
  # A FIFO would block the read for ever; a device gives endless bytes.
  for (path in c(fifo, "/dev/zero")) {
    n <- count_searches("parashar_design", expect_error(
      parashar_scan(parashar_grid, nthreads = 1, progress = FALSE,
                    checkpoint = path),
      "`checkpoint` must be the path of a regular file; it is a", fixed = TRUE,
      class = "tarnwick_bad_argument"))
    expect_identical(n, 0L)
  }
  long <- file.path(dir, strrep("c", 300))
  expect_error(parashar_scan(parashar_grid, nthreads = 1, progress = FALSE,
                             checkpoint = long),
               "`checkpoint` must have a file name of at most 225 bytes (the lock and temporary files beside it add to the name, and file systems take at most 255); its name has 300.",
               fixed = TRUE, class = "tarnwick_bad_argument")
  expect_identical(sort(list.files(dir, all.files = TRUE, no.. = TRUE)),
                   "fifo.checkpoint")
})

test_that("a checkpoint this session may not read is refused with its mode", {
  skip_on_os("windows")
  skip_if(identical(suppressWarnings(system2("id", "-u", stdout = TRUE)), "0"),
          "root reads and writes past permission bits")
  path <- tempfile(fileext = ".checkpoint")
  on.exit(unlink(path))
  parashar_scan(parashar_grid[1:2, ], nthreads = 1, progress = FALSE,
                checkpoint = path)
  Sys.chmod(path, "000")
  expect_error(parashar_scan(parashar_grid, nthreads = 1, progress = FALSE,
                             checkpoint = path),
               sprintf("`checkpoint` \"%s\" is a file this session may not read (its mode is 0)",
                       path), fixed = TRUE, class = "tarnwick_bad_argument")
})

test_that("a symlink is written through to its target, and a killed save's temporary files are removed", {
  skip_on_os("windows")
  dir <- tempfile("link-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  target <- file.path(dir, "target.checkpoint")
  link <- file.path(dir, "link.checkpoint")
  file.symlink(target, link)
  parashar_scan(parashar_grid[1:4, ], nthreads = 1, progress = FALSE,
                checkpoint = link)
  expect_identical(Sys.readlink(link), target)
  expect_length(ns$read_checkpoint(target, "Parashar", NULL), 4L)
  # What a save or a lock killed part-way leaves beside the file, as
  # tempfile() names it; a file of another name stays.
  left <- file.path(dir, c(".target.checkpoint-1a2b3c.tmp",
                           ".target.checkpoint-4d5e.probe",
                           ".target.checkpoint.lock-6f7a8b",
                           ".target.checkpoint.lock-stale-9c0d"))
  for (f in left) writeLines("left", f)
  writeLines("mine", file.path(dir, ".target.checkpoint-notes.txt"))
  n <- count_searches("parashar_design", expect_message(
    parashar_scan(parashar_grid, nthreads = 1, progress = FALSE,
                  checkpoint = link),
    sprintf("Checkpoint \"%s\": 4 of 8 settings taken from it, 4 to search.",
            link), fixed = TRUE))
  expect_identical(n, 4L)
  expect_identical(Sys.readlink(link), target)
  expect_length(ns$read_checkpoint(target, "Parashar", NULL), 8L)
  expect_setequal(list.files(dir, all.files = TRUE, no.. = TRUE),
                  c("target.checkpoint", "link.checkpoint",
                    ".target.checkpoint-notes.txt"))
})
