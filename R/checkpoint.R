# Checkpoints of scans: a file that keeps the result of every setting whose
# search ended, so that a scan stopped part-way, or the same scan grown by
# more settings, searches only what the file does not hold. Its format is in
# checkpoint-format.R, its keys in checkpoint-key.R and its lock in
# checkpoint-lock.R.
#
# An entry is list(setting, criteria, result): the checked values of one
# setting (the family's columns and `EN`, NA for no bound), the sorted
# criteria of its scan, and what scan_one() gave. Entries are keyed by
# setting and criteria; the file as a whole by family and package version,
# since another version may give other design objects.

# The longest file name a checkpoint may have: the names of its lock and of
# the temporary files beside it add up to 30 characters to it, and a file
# system takes names of at most 255 bytes.
checkpoint_name_max <- 225L

# The checks of `checkpoint` that need no writing: a single path in a
# folder that exists, with a name short enough for the files beside it, and
# either nothing yet or a regular file (through a symlink, its target) that
# this session may read and write. A FIFO or a device would block the read.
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
  name <- nchar(basename(checkpoint), type = "bytes")
  if (name > checkpoint_name_max) {
    stop(errorCondition(sprintf(
      "`checkpoint` must have a file name of at most %d bytes (the lock and temporary files beside it add to the name, and file systems take at most 255); its name has %d.",
      checkpoint_name_max, name), class = "tarnwick_bad_argument", call = call))
  }
  kind <- file_kind(checkpoint)
  if (!is.na(kind) && kind != "regular") {
    bad_argument("checkpoint", sprintf(
      "the path of a regular file; it is %s", kind), checkpoint, call)
  }
  if (!is.na(kind)) check_checkpoint_access(checkpoint, 4L, "read", call)
}

# Stops when this session may not read (`mode` 4) or write (2) the file,
# naming its mode.
check_checkpoint_access <- function(path, mode, what, call) {
  if (file.access(path, mode) != 0L) {
    stop(errorCondition(sprintf(
      "`checkpoint` \"%s\" is a file this session may not %s (its mode is %s); change its mode or choose another file.",
      path, what, format(file.mode(path))),
      class = "tarnwick_bad_argument", call = call))
  }
}

# What the path (through symlinks) is: "regular", "a FIFO", "a device",
# "a socket" ..., or NA when nothing is there. R's file tests take a FIFO
# or a device for a file, so the kind is asked of stat(1) where it runs.
file_kind <- function(path) {
  if (!file.exists(path)) return(NA_character_)
  if (dir.exists(path)) return("a folder")
  kind <- tryCatch(suppressWarnings(system2(
    "stat", c("-L", "-c", "%F", shQuote(path)), stdout = TRUE,
    stderr = FALSE)), error = function(e) character())
  if (length(kind) != 1L) return("regular")
  switch(kind, "regular file" = , "regular empty file" = "regular",
         fifo = "a FIFO", "character special file" = ,
         "block special file" = "a device", socket = "a socket",
         paste0("a ", kind))
}

# The file a checkpoint path names: a symlink is written through to its
# target, which the lock and the temporary files then sit beside.
# A target that does not exist yet is made by the first save.
checkpoint_target <- function(path) {
  for (hop in 1:40) {
    link <- Sys.readlink(path)
    if (is.na(link) || !nzchar(link)) return(path)
    path <- if (startsWith(link, "/")) link else file.path(dirname(path), link)
  }
  path
}

# Removes what a save or a lock take killed part-way left beside the
# checkpoint: its temporary files, named as tempfile() names them. Called
# with the lock held, when no other scan of the file runs.
clean_checkpoint_leftovers <- function(path) {
  prefix <- paste0(".", basename(path))
  files <- list.files(dirname(path), all.files = TRUE, no.. = TRUE)
  rest <- substring(files, nchar(prefix) + 1L)
  left <- files[startsWith(files, prefix) & grepl(
    "^(-[0-9a-f]+\\.(tmp|probe)|\\.lock-(stale-)?[0-9a-f]+)$", rest)]
  unlink(file.path(dirname(path), left))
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
  shown <- path
  path <- checkpoint_target(path)
  check_checkpoint_folder(path, call)
  # Saves append to the file itself.
  if (file.exists(path)) check_checkpoint_access(path, 2L, "write", call)
  lock <- NULL
  release <- function() release_checkpoint_lock(lock)
  opened <- FALSE
  on.exit(if (!opened) release())
  lock <- take_checkpoint_lock(path, call)
  clean_checkpoint_leftovers(path)

  entries <- if (file.exists(path)) read_checkpoint(path, family, call) else
    list()
  # A new file gets its header at the first save.
  fresh <- !file.exists(path)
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
      shown, taken, length(keys), length(keys) - taken), call = call)))
  }

  warned <- FALSE
  save <- function(i, result) {
    # A failed setting is searched again by the next call, so it is not kept.
    if (!is.null(result$error)) return(invisible())
    entry <- list(setting = settings[[i]], criteria = criteria,
                  result = result)
    entries[[keys[i]]] <<- entry
    line <- paste0(format_entry(family, entry), "\n")
    problem <- if (fresh) {
      write_new_checkpoint(path, paste0(checkpoint_header(family), line))
    } else {
      write_file(path, charToRaw(line), append = TRUE)
    }
    if (is.null(problem)) {
      fresh <<- FALSE
      return(invisible())
    }
    what <- sprintf("Could not save the checkpoint \"%s\": %s. The file keeps what it held before",
                    shown, problem)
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

# Writes the first contents of a checkpoint beside it and renames them to
# its name, so that no half-written file ever has that name. Gives NULL, or
# what went wrong.
write_new_checkpoint <- function(path, text) {
  tmp <- tempfile(paste0(".", basename(path), "-"), tmpdir = dirname(path),
                  fileext = ".tmp")
  on.exit(unlink(tmp))
  problem <- write_file(tmp, charToRaw(text))
  if (!is.null(problem)) return(problem)
  why <- character()
  moved <- withCallingHandlers(file.rename(tmp, path), warning = function(w) {
    why <<- c(why, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  if (!moved) {
    return(sprintf("the new file could not be given its name (%s)",
                   paste(c(why, "rename failed")[1L], collapse = "; ")))
  }
  NULL
}
