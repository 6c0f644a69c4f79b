# The lock of a checkpoint file, which keeps two scans from saving to it at
# once.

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
    why <- character()
    moved <- withCallingHandlers(file.rename(lock, grave), warning = function(w) {
      why <<- c(why, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
    if (moved) {
      if (!identical(read_lock(grave), owner)) {
        suppressWarnings(file.link(grave, lock))
      }
      unlink(grave)
    } else if (file.exists(lock) && identical(read_lock(lock), owner)) {
      fail(sprintf(
        "cannot be locked: its lock file \"%s\" was left by a scan whose process has gone (process %d on this host), and it cannot be removed (%s). Remove it by hand, or choose another file.",
        lock, owner$pid, paste(c(why, "rename failed")[1L], collapse = "; ")))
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
