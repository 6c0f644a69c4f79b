# Checkpoints of scans: a file that keeps the result of every setting whose
# search ended, so that a scan stopped part-way, or the same scan grown by
# more settings, searches only what the file does not hold.
#
# The file has a format of its own, a text header and a binary payload:
#
#   tarnwick scan checkpoint\n
#   format: 1\n
#   payload bytes: <decimal>\n
#   payload md5: <32 lower-case hex digits>\n
#   \n
#   <payload: serialize() of list(family, version, entries)>
#
# R's unserialize() is not safe on damaged input: one flipped bit can give
# other values without an error, or crash the session. So nothing is
# unserialized before the payload is proved to be the bytes that were
# written: its length and its MD5 must be those of the header, and every
# byte of the header must be what the writer makes (a damaged header is
# refused before its numbers are used). MD5 guards against accidents (a
# flipped bit, a truncated copy, a file edited by hand), not against a
# forger, who could recompute it: a change of the payload keeps its MD5 with
# probability about 2^-128. Base R 4.2 computes an MD5 of files only, so the
# payload is written to a temporary file for it, and that copy is checked as
# a save is.
#
# An entry is list(setting, criteria, result): the checked values of one
# setting (the family's columns and `EN`, NA for no bound), the sorted
# criteria of its scan, and what scan_one() gave. Entries are keyed by
# setting and criteria; the file as a whole by family and package version,
# since another version may give other design objects.

checkpoint_magic <- "tarnwick scan checkpoint\n"
checkpoint_format <- 1L
# No header of format 1 is longer: four lines of at most 25, 10, 31 and 46
# characters and the blank line.
checkpoint_header_max <- 256L

tarnwick_version <- function() as.character(utils::packageVersion("tarnwick"))

# The checks of `checkpoint` that need no file system: a single path that is
# not a folder, in a folder that exists.
check_checkpoint_path <- function(checkpoint, call) {
  if (!(is.character(checkpoint) && length(checkpoint) == 1L &&
        !is.na(checkpoint) && nzchar(checkpoint))) {
    bad_argument("checkpoint", "NULL or the path of a file", checkpoint, call)
  }
  if (!dir.exists(dirname(checkpoint))) {
    bad_argument("checkpoint", "a path in a folder that exists", checkpoint,
                 call)
  }
  if (dir.exists(checkpoint)) {
    bad_argument("checkpoint", "the path of a file, not of a folder",
                 checkpoint, call)
  }
  if (file.exists(checkpoint) && !utils::file_test("-f", checkpoint)) {
    bad_argument("checkpoint", "the path of a regular file", checkpoint, call)
  }
}

check_checkpoint_errors <- function(x, call) {
  if (identical(x, c("warn", "stop"))) return("warn")
  if (!(is.character(x) && length(x) == 1L && !is.na(x) &&
        x %in% c("warn", "stop"))) {
    bad_argument("checkpoint_errors", "\"warn\" or \"stop\"", x, call)
  }
  x
}

# Opens the checkpoint of a scan: checks that its folder takes a file, takes
# the lock, reads what the file holds and gives
#   results  per setting of `values`, the stored result or NULL;
#   save     function(i, result) that stores a finished setting's result;
#   close    function() that releases the lock.
# `errors` says what a save that fails does: "warn" (once per scan) or
# "stop".
open_checkpoint <- function(path, family, criteria, values, errors, call) {
  check_checkpoint_folder(path, call)
  lock <- NULL
  release <- function() release_checkpoint_lock(lock)
  opened <- FALSE
  on.exit(if (!opened) release())
  lock <- take_checkpoint_lock(path, call)

  entries <- if (file.exists(path)) read_checkpoint(path, family, call) else
    list()
  criteria <- sort(criteria)
  names(entries) <- vapply(entries, function(e)
    checkpoint_key(e$setting, e$criteria), "")
  entries <- entries[!duplicated(names(entries), fromLast = TRUE)]
  settings <- lapply(seq_len(nrow(values)), function(i)
    checkpoint_setting(family, values, i))
  keys <- vapply(settings, checkpoint_key, "", criteria = criteria)
  results <- lapply(keys, function(k) entries[[k]]$result)
  taken <- sum(!vapply(results, is.null, NA))
  if (taken > 0L) {
    message(structure(class = c("tarnwick_checkpoint_resumed", "message",
                                "condition"),
                      list(message = sprintf(
      "Checkpoint \"%s\": %d of %d settings taken from it, %d to search.\n",
      path, taken, length(keys), length(keys) - taken), call = call)))
  }

  warned <- FALSE
  save <- function(i, result) {
    # A failed setting is searched again by the next call, so it is not kept.
    if (!is.null(result$error)) return(invisible())
    entries[[keys[i]]] <<- list(setting = settings[[i]], criteria = criteria,
                                result = result)
    problem <- write_checkpoint(path, family, entries)
    if (is.null(problem)) return(invisible())
    what <- sprintf("Could not save the checkpoint \"%s\": %s. The file keeps what it held before",
                    path, problem)
    if (errors == "stop") {
      stop(errorCondition(paste0(
        what, "; the scan stops, as `checkpoint_errors = \"stop\"` asks."),
        class = "tarnwick_checkpoint_error", call = call))
    }
    if (!warned) {
      warned <<- TRUE
      warning(warningCondition(paste0(
        what, "; the scan goes on with its results in memory (this warning is not repeated)."),
        class = "tarnwick_checkpoint_not_saved", call = call))
    }
    invisible()
  }
  opened <- TRUE
  list(results = results, save = save, close = release)
}

# The values of setting i as a checkpoint keys them: the family's columns
# and `EN`, NA when the settings have no such column (no bound, as NA in it
# means), so that a table with or without the column keys alike; then the
# scan's limits (attribute "limits" of `values`), when it has any, as one
# string such as "n21=0:15,N2s=0:40".
checkpoint_setting <- function(family, values, i) {
  columns <- scan_columns(family)
  setting <- lapply(values[columns], `[[`, i)
  setting$EN <- if ("EN" %in% names(values)) values$EN[[i]] else NA_real_
  limits <- attr(values, "limits")
  if (!is.null(limits)) {
    setting$limits <- paste0(names(limits), "=",
                             vapply(limits, paste, "", collapse = ":"),
                             collapse = ",")
  }
  # A scan under the strong error rule keys its results apart.
  if (identical(attr(values, "error"), "strong")) setting$error <- "strong"
  setting
}

# A key that two settings share exactly when every value is the same number:
# doubles are written in hexadecimal, which is exact. Keys are made from the
# stored values on the machine that reads them, so how a platform prints
# them does not matter.
checkpoint_key <- function(setting, criteria) {
  shown <- vapply(setting, function(v) {
    if (is.double(v)) sprintf("%a", v) else as.character(v)
  }, "")
  paste(c(paste0(names(setting), "=", shown),
          paste(sort(criteria), collapse = "+")), collapse = ";")
}

# Writes `bytes` to the file `path` and checks that all of them arrived: the
# file's size, and the bytes read back. R reports a full disk only as a
# warning, or not at all (a write that fits in the buffer fails at close),
# and leaves a short or empty file behind. Gives NULL, or what went wrong.
write_file <- function(path, bytes) {
  problems <- character()
  note <- function(c) {
    problems <<- c(problems, conditionMessage(c))
    if (inherits(c, "warning")) invokeRestart("muffleWarning")
    NULL
  }
  con <- withCallingHandlers(tryCatch(file(path, "wb"), error = note),
                             warning = note)
  if (is.null(con)) return(paste(unique(problems), collapse = "; "))
  is_open <- TRUE
  on.exit(if (is_open) close(con))
  withCallingHandlers(tryCatch(writeBin(bytes, con), error = note),
                      warning = note)
  is_open <- FALSE
  withCallingHandlers(tryCatch(close(con), error = note), warning = note)
  size <- file.size(path)
  if (is.na(size) || size != length(bytes)) {
    problems <- c(problems, sprintf(
      "only %s of %d bytes reached the file (is its disk full?)",
      format(if (is.na(size)) 0 else size), length(bytes)))
  } else if (!identical(readBin(path, "raw", length(bytes) + 1L), bytes)) {
    problems <- c(problems, "the file read back differs from what was written")
  }
  if (length(problems)) paste(unique(problems), collapse = "; ") else NULL
}

# The MD5 of a raw vector, in lower-case hex.
raw_md5 <- function(bytes) {
  tmp <- tempfile("tarnwick-md5-")
  on.exit(unlink(tmp))
  problem <- write_file(tmp, bytes)
  if (!is.null(problem)) {
    stop(sprintf("a temporary copy for its checksum failed (%s)", problem),
         call. = FALSE)
  }
  unname(tools::md5sum(tmp))
}

checkpoint_header <- function(payload_bytes, md5) {
  sprintf("%sformat: %d\npayload bytes: %d\npayload md5: %s\n\n",
          checkpoint_magic, checkpoint_format, payload_bytes, md5)
}

# Saves the entries as the new checkpoint: written beside the old file,
# checked, and only then renamed over it, which is atomic within a folder.
# A save that fails leaves the old file as it was. Gives NULL, or what went
# wrong.
write_checkpoint <- function(path, family, entries) {
  payload <- serialize(list(family = family, version = tarnwick_version(),
                            entries = unname(entries)), NULL, xdr = TRUE)
  md5 <- tryCatch(raw_md5(payload), error = conditionMessage)
  if (!grepl("^[0-9a-f]{32}$", md5)) return(md5)
  bytes <- c(charToRaw(checkpoint_header(length(payload), md5)), payload)
  tmp <- tempfile(paste0(".", basename(path), "-"), tmpdir = dirname(path),
                  fileext = ".tmp")
  on.exit(unlink(tmp))
  problem <- write_file(tmp, bytes)
  if (!is.null(problem)) return(problem)
  why <- character()
  moved <- withCallingHandlers(file.rename(tmp, path), warning = function(w) {
    why <<- c(why, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  if (!moved) {
    return(sprintf("the new file could not replace it (%s)",
                   paste(c(why, "rename failed")[1L], collapse = "; ")))
  }
  NULL
}

# Every byte of the file `path`, as it was when it was opened.
read_bytes <- function(path) {
  con <- file(path, "rb")
  on.exit(close(con))
  chunks <- list()
  repeat {
    chunk <- readBin(con, "raw", 1048576L)
    if (!length(chunk)) break
    chunks[[length(chunks) + 1L]] <- chunk
  }
  if (length(chunks)) do.call(c, chunks) else raw()
}

# The entries of the checkpoint `path` of a scan of `family`, or an error
# that names the file and leaves it as it is.
read_checkpoint <- function(path, family, call) {
  refuse <- function(why) {
    stop(errorCondition(sprintf(
      "`checkpoint` \"%s\" %s. It was left as it is; delete it or choose another file.",
      path, why),
      class = c("tarnwick_bad_checkpoint", "tarnwick_bad_argument"),
      call = call))
  }
  # Read once, through one connection: a scan saving the file meanwhile
  # renames a new file over it, and two reads could meet the header of one
  # and the contents of the other.
  bytes <- read_bytes(path)
  size <- length(bytes)
  head <- bytes[seq_len(min(size, checkpoint_header_max))]
  magic <- charToRaw(checkpoint_magic)
  if (length(head) < length(magic) ||
      !identical(head[seq_along(magic)], magic)) {
    if (looks_like_rds(head)) {
      refuse("is an .rds file, the format of checkpoints of earlier versions of tarnwick: it holds no checksum, so it cannot be proved intact, and it is not read")
    }
    refuse("is not a tarnwick checkpoint, or its header is damaged")
  }
  # The header ends at the first empty line; it is printable ASCII.
  newlines <- which(head == as.raw(10L))
  end <- newlines[match(1L, diff(newlines))] + 1L
  if (is.na(end)) refuse("is damaged: its header is incomplete")
  header <- head[seq_len(end)]
  if (any(header != as.raw(10L) &
          (header < as.raw(32L) | header > as.raw(126L)))) {
    refuse("is damaged: its header holds bytes that tarnwick does not write")
  }
  header <- rawToChar(header)
  stated <- regmatches(header, regexec("^[^\n]*\nformat: ([0-9]+)\n",
                                       header))[[1]]
  if (length(stated) != 2L) refuse("is damaged: its header has no format line")
  if (stated[2] != as.character(checkpoint_format)) {
    refuse(sprintf("is in checkpoint format %s, which this version of tarnwick does not read (it reads format %d), or its header is damaged",
                   stated[2], checkpoint_format))
  }
  fields <- regmatches(header, regexec(
    "^[^\n]*\n[^\n]*\npayload bytes: ([1-9][0-9]{0,14})\npayload md5: ([0-9a-f]{32})\n\n$",
    header))[[1]]
  if (length(fields) != 3L) refuse("is damaged: its header is not one tarnwick writes")
  if (as.numeric(fields[2]) != size - end) {
    refuse(sprintf("is damaged: it holds %s bytes after its header, where the header says %s",
                   format(size - end), fields[2]))
  }
  payload <- bytes[-seq_len(end)]
  md5 <- tryCatch(raw_md5(payload), error = function(e) {
    refuse(sprintf("could not be checked: %s", conditionMessage(e)))
  })
  if (!identical(md5, fields[3])) {
    refuse("is damaged: its contents do not match the checksum in its header")
  }
  # Proved to be the bytes a writer of format 1 serialized.
  saved <- unserialize(payload)
  if (!(is.list(saved) &&
        identical(names(saved), c("family", "version", "entries")) &&
        is.list(saved$entries))) {
    refuse("is not a checkpoint of a tarnwick scan")
  }
  if (!identical(saved$version, tarnwick_version())) {
    refuse(sprintf("was written by another version of tarnwick (%s; this is %s), whose designs may differ",
                   format(saved$version), tarnwick_version()))
  }
  if (!identical(saved$family, family)) {
    refuse(sprintf("was written for a scan with another family (%s)",
                   format(saved$family)))
  }
  saved$entries
}

# The first bytes of what saveRDS() writes: gzip, bzip2 or xz compressed,
# or an uncompressed serialization (XDR, ASCII or native).
looks_like_rds <- function(head) {
  starts <- function(x) length(head) >= length(x) &&
    identical(head[seq_along(x)], x)
  starts(as.raw(c(0x1f, 0x8b))) || starts(charToRaw("BZh")) ||
    starts(as.raw(c(0xfd, 0x37, 0x7a, 0x58, 0x5a))) ||
    starts(charToRaw("X\n")) || starts(charToRaw("A\n")) ||
    starts(charToRaw("B\n"))
}

# A folder that exists may still not take a file (a read-only file system,
# a full disk, a folder of another user); permission bits do not tell, since
# root writes past them. So a small file is really written there, and
# removed, before any search.
check_checkpoint_folder <- function(path, call) {
  probe <- tempfile(paste0(".", basename(path), "-"), tmpdir = dirname(path),
                    fileext = ".probe")
  on.exit(unlink(probe))
  problem <- write_file(probe, charToRaw("tarnwick checks that it can save a checkpoint here\n"))
  if (!is.null(problem)) {
    stop(errorCondition(sprintf(
      "`checkpoint` must be a path in a folder where this session can write files; a test file in \"%s\" could not be written (%s).",
      dirname(path), problem), class = "tarnwick_bad_argument", call = call))
  }
}

# The lock of a checkpoint is the file "<checkpoint>.lock" beside it, which
# names its owner: host, process id, the process's start time (so that a
# reused process id is not taken for the owner) and a token of its own. It
# is taken atomically by a hard link of a complete file to that name, which
# fails when the name exists. A lock whose owner is gone (same host, process
# no longer alive) is taken over; one of another host is respected, since
# its process cannot be seen from here.
lock_path <- function(path) paste0(path, ".lock")

host_name <- function() Sys.info()[["nodename"]]

# The state and start time (clock ticks after boot) of a process, from
# /proc; NULL when it has none.
process_stat <- function(pid) {
  stat <- tryCatch(suppressWarnings(readLines(file.path("/proc", pid, "stat"),
                                              warn = FALSE)),
                   error = function(e) character())
  if (length(stat) != 1L) return(NULL)
  # The command name may hold spaces or parentheses: fields follow its
  # last ")".
  fields <- strsplit(sub("^.*\\) ", "", stat), " ", fixed = TRUE)[[1]]
  list(state = fields[1L], start = fields[20L])
}

process_start <- function(pid) {
  stat <- process_stat(pid)
  if (is.null(stat) || is.na(stat$start)) NA_character_ else stat$start
}

process_alive <- function(pid, start) {
  if (!dir.exists("/proc/self")) return(isTRUE(tools::pskill(pid, 0L)))
  stat <- process_stat(pid)
  if (is.null(stat) || stat$state %in% c("Z", "X")) return(FALSE)
  is.na(start) || is.na(stat$start) || identical(stat$start, start)
}

lock_text <- function(owner) {
  sprintf("tarnwick scan lock\nhost: %s\npid: %d\nstart: %s\ntoken: %s\n",
          owner$host, owner$pid, owner$start, owner$token)
}

# The owner a lock file names: NULL when the file is gone, a list with NA
# fields when it cannot be read as a lock.
read_lock <- function(lock) {
  text <- tryCatch(suppressWarnings(readLines(lock, n = 6L, warn = FALSE)),
                   error = function(e) NULL)
  if (is.null(text)) return(if (file.exists(lock)) list(host = NA) else NULL)
  field <- function(name) {
    hit <- grep(paste0("^", name, ": "), text, value = TRUE)
    if (length(hit) == 1L) sub("^[^:]*: ", "", hit) else NA_character_
  }
  pid <- suppressWarnings(as.integer(field("pid")))
  list(host = field("host"), pid = pid, start = field("start"),
       token = field("token"))
}

lock_owner_alive <- function(owner) {
  if (is.na(owner$host) || is.na(owner$pid) ||
      !identical(owner$host, host_name())) {
    return(TRUE)
  }
  process_alive(owner$pid, if (identical(owner$start, "NA")) NA else
    owner$start)
}

take_checkpoint_lock <- function(path, call) {
  lock <- lock_path(path)
  fail <- function(why) {
    stop(errorCondition(sprintf(
      "`checkpoint` \"%s\" %s", path, why),
      class = c("tarnwick_checkpoint_in_use", "tarnwick_checkpoint_error"),
      call = call))
  }
  token <- basename(tempfile(""))
  me <- list(host = host_name(), pid = Sys.getpid(),
             start = process_start(Sys.getpid()), token = token)
  mine <- tempfile(paste0(".", basename(lock), "-"), tmpdir = dirname(path))
  on.exit(unlink(mine))
  problem <- write_file(mine, charToRaw(lock_text(me)))
  if (!is.null(problem)) {
    fail(sprintf("cannot be locked: its lock file could not be written (%s).",
                 problem))
  }
  for (attempt in 1:5) {
    why <- character()
    linked <- withCallingHandlers(file.link(mine, lock), warning = function(w) {
      why <<- c(why, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
    if (linked) return(list(path = lock, token = token))
    owner <- read_lock(lock)
    if (is.null(owner)) {
      # No lock there, yet no link: the file system makes no hard links.
      if (!file.exists(lock) && attempt > 1L) {
        fail(sprintf("cannot be locked: the lock file \"%s\" could not be made (%s).",
                     lock, paste(c(why, "link failed")[1L], collapse = "; ")))
      }
      next
    }
    if (lock_owner_alive(owner)) {
      holder <- if (is.na(owner$host) || is.na(owner$pid)) {
        "a lock file that cannot be read"
      } else {
        sprintf("the scan of process %d on host %s", owner$pid, owner$host)
      }
      fail(sprintf(
        "is in use by another scan: it is locked by %s (lock file \"%s\"). Wait for that scan to end, or choose another file; if no scan uses it, delete the lock file.",
        holder, lock))
    }
    # The owner is gone. The stale lock is moved away, and removed only if
    # it is still the one judged stale; a lock that another scan took in
    # the meantime is put back.
    grave <- tempfile(paste0(".", basename(lock), "-stale-"),
                      tmpdir = dirname(path))
    if (suppressWarnings(file.rename(lock, grave))) {
      if (!identical(read_lock(grave), owner)) {
        suppressWarnings(file.link(grave, lock))
      }
      unlink(grave)
    }
  }
  fail(sprintf("cannot be locked: other scans keep taking its lock file \"%s\".",
               lock))
}

release_checkpoint_lock <- function(lock) {
  if (is.null(lock)) return(invisible())
  owner <- read_lock(lock$path)
  if (!is.null(owner) && identical(owner$token, lock$token)) {
    unlink(lock$path)
  }
  invisible()
}
