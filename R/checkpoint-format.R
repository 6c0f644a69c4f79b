# The file format of a checkpoint: plain text, one line per saved setting,
# so that a save appends one line and costs what the setting adds.
#
#   tarnwick scan checkpoint\n
#   format: 2\n
#   family: <Parashar or Jones>\n
#   version: <version of tarnwick>\n
#   \n
#   <md5>\t<entry>\n            one line per entry
#
# An entry is tab-separated fields `name=value` in an order fixed by the
# family and the entry's criteria: the setting (the family's columns, `EN`
# and, when the scan had any, its `limits` as "n21=0:15,N2s=0:40"), the
# criteria ("optimal", "minimax+optimal" ...), the seconds and threads of
# its search, then for each criterion `design=<criterion>`, `found` and the
# design's integers and figures. Doubles are written in hexadecimal (`%a`),
# which is exact; NA is "NA". The MD5 of each entry (its text after the tab)
# guards against accidents (a flipped bit, a truncated copy, an edit by
# hand), not against a forger. Nothing in the file is evaluated or
# unserialized: every field is matched against the pattern of its kind,
# converted, and checked against the setting it belongs to (sizes within its
# nmax, probabilities within [0, 1]) before a design object is made from it;
# anything else refuses the file. Format 1 (a serialized payload) is not
# read, since unserialize() of a crafted payload can crash R.

checkpoint_magic <- "tarnwick scan checkpoint"
checkpoint_format <- 2L

tarnwick_version <- function() as.character(utils::packageVersion("tarnwick"))

checkpoint_header <- function(family) {
  sprintf("%s\nformat: %d\nfamily: %s\nversion: %s\n\n", checkpoint_magic,
          checkpoint_format, family, tarnwick_version())
}

# The exact text of a double, or "NA".
format_double <- function(x) if (is.na(x)) "NA" else sprintf("%a", x)
format_integer <- function(x) if (is.na(x)) "NA" else sprintf("%d", x)

# The fields of a design of `family` that an entry holds, after `found`:
# every integer of the design (a Jones stage 1 too, which the setting leaves
# NA where the search chose it), Nmax, and the figures.
entry_integers <- function(family) c(family_of(family)$fields, "Nmax")
entry_figures <- c("typeI_error", "power", "PET", "EN")

# The line of an entry (without its newline): its MD5, a tab, its text.
format_entry <- function(family, entry) {
  setting <- entry$setting
  fields <- c(
    vapply(names(setting), function(name) {
      v <- setting[[name]]
      paste0(name, "=", if (is.double(v)) format_double(v) else
        if (is.integer(v)) format_integer(v) else v)
    }, ""),
    paste0("criteria=", paste(entry$criteria, collapse = "+")),
    paste0("seconds=", format_double(as.double(entry$result$seconds))),
    paste0("nthreads=", format_integer(as.integer(entry$result$nthreads))))
  for (criterion in entry$criteria) {
    d <- entry$result$designs[[criterion]]
    fields <- c(fields, paste0("design=", criterion),
                paste0("found=", if (isTRUE(d$found)) "TRUE" else "FALSE"),
                vapply(entry_integers(family), function(n)
                  paste0(n, "=", format_integer(as.integer(d[[n]]))), ""),
                vapply(entry_figures, function(n)
                  paste0(n, "=", format_double(as.double(d[[n]]))), ""))
  }
  text <- paste(fields, collapse = "\t")
  paste0(text_md5(text), "\t", text)
}

# The MD5s of strings, in lower-case hex. Base R 4.2 computes an MD5 of
# files only, so each string is written to a temporary file for it.
text_md5 <- function(texts) {
  if (!length(texts)) return(character())
  dir <- tempfile("tarnwick-md5-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  files <- file.path(dir, seq_along(texts))
  for (k in seq_along(texts)) writeBin(charToRaw(texts[[k]]), files[[k]])
  unname(tools::md5sum(files))
}

# Patterns of the values an entry holds.
value_patterns <- c(
  double = "^(NA|-?0x[01](\\.[0-9a-f]{1,13})?p[-+][0-9]{1,4})$",
  integer = "^(NA|0|[1-9][0-9]{0,8})$",
  logical = "^(TRUE|FALSE)$",
  limits = "^[A-Za-z0-9]{1,8}=[0-9]{1,9}:[0-9]{1,9}(,[A-Za-z0-9]{1,8}=[0-9]{1,9}:[0-9]{1,9}){0,20}$",
  error = "^strong$")

# The entry of line `text` (without MD5) of a checkpoint of `family`, or the
# reason it is not one. Every field's name, place and pattern are checked,
# then the setting by the searches' own checks, then each design against
# the setting.
parse_entry <- function(family, text) {
  f <- family_of(family)
  parts <- strsplit(text, "\t", fixed = TRUE)[[1]]
  eq <- regexpr("=", parts, fixed = TRUE)
  if (any(eq < 2L)) return("a field has no name")
  names <- substr(parts, 1L, eq - 1L)
  values <- substr(parts, eq + 1L, nchar(parts))
  at <- 0L
  take <- function(name, kind) {
    at <<- at + 1L
    if (at > length(parts) || names[at] != name) {
      stop(sprintf("field %d is not `%s`", at, name), call. = FALSE)
    }
    v <- values[at]
    if (kind %in% names(value_patterns) && !grepl(value_patterns[[kind]], v)) {
      stop(sprintf("`%s` is not a %s", name, kind), call. = FALSE)
    }
    switch(kind, double = if (v == "NA") NA_real_ else as.numeric(v),
           integer = if (v == "NA") NA_integer_ else as.integer(v),
           logical = v == "TRUE", v)
  }
  tryCatch({
    setting <- list()
    for (name in f$setting) {
      setting[[name]] <- take(name, if (setting_kinds[[name]] == "served")
        "integer" else "double")
    }
    setting$EN <- take("EN", "double")
    limits <- NULL
    if (at < length(parts) && names[at + 1L] == "limits") {
      setting$limits <- take("limits", "limits")
      pairs <- strsplit(strsplit(setting$limits, ",", fixed = TRUE)[[1]],
                        "[=:]")
      limits <- lapply(pairs, function(p) as.numeric(p[2:3]))
      names(limits) <- vapply(pairs, `[[`, "", 1L)
    }
    strong <- at < length(parts) && names[at + 1L] == "error"
    if (strong) setting$error <- take("error", "error")
    # The setting as a search checks it; an NA bound is no bound, and an NA
    # stage-1 integer one the search chose.
    cells <- setting[c(f$setting, "EN")]
    if (is.na(cells$EN)) cells["EN"] <- list(NULL)
    for (name in f$stage1) if (is.na(cells[[name]])) cells[name] <- list(NULL)
    checked <- check_setting(family, cells, NULL)
    limits <- check_limits(family, limits, NULL)
    if (!is.null(limits) && !identical(
      checkpoint_setting(family, structure(as.data.frame(setting[f$setting]),
                                           limits = limits), 1L)$limits,
      setting$limits)) {
      stop("its limits are not written as a scan writes them", call. = FALSE)
    }
    criteria <- take("criteria", "criteria")
    criteria <- strsplit(criteria, "+", fixed = TRUE)[[1]]
    if (!length(criteria) || anyDuplicated(criteria) ||
        !all(criteria %in% scan_criteria) ||
        !identical(criteria, sort(criteria))) {
      stop("its criteria are not ones a scan has", call. = FALSE)
    }
    seconds <- take("seconds", "double")
    nthreads <- take("nthreads", "integer")
    if (!(is.finite(seconds) && seconds >= 0)) {
      stop("its seconds are not a time", call. = FALSE)
    }
    if (!(!is.na(nthreads) && nthreads >= 1L && nthreads <= 1024L)) {
      stop("its thread count is out of range", call. = FALSE)
    }
    nmax <- setting$nmax
    inputs <- c(checked[intersect(c(f$setting, "EN"), names(checked))],
                list(nthreads = nthreads),
                if (!is.null(limits)) list(limits = limits),
                if (strong) list(error = "strong"))
    if (is.null(inputs$EN)) inputs$EN <- NA_real_
    for (name in f$stage1) if (is.null(inputs[[name]])) inputs[name] <- list(NA_integer_)
    inputs <- inputs[c(f$setting, "EN", "nthreads",
                       if (!is.null(limits)) "limits", if (strong) "error")]
    designs <- list()
    for (criterion in criteria) {
      if (take("design", "criterion") != criterion) {
        stop("its designs are not those of its criteria", call. = FALSE)
      }
      found <- take("found", "logical")
      ints <- vapply(entry_integers(family), take, 0L, kind = "integer")
      figures <- vapply(entry_figures, take, 0, kind = "double")
      if (found) {
        if (anyNA(ints) || any(ints < 0L | ints > nmax) || anyNA(figures) ||
            any(figures[1:3] < 0 | figures[1:3] > 1) || figures[4] < 0 ||
            figures[4] > nmax) {
          stop("a design is out of the range of its setting", call. = FALSE)
        }
        designs[[criterion]] <- new_design(f, ints, inputs, figures)
      } else {
        if (!all(is.na(ints)) || !all(is.na(figures))) {
          stop("a design not found holds figures", call. = FALSE)
        }
        designs[[criterion]] <- new_design(f, NULL, inputs)
      }
    }
    if (at != length(parts)) stop("it has fields after its designs", call. = FALSE)
    # A frontier's two designs come in the order scan_one() gives them.
    designs <- designs[intersect(c("optimal", "minimax"), names(designs))]
    list(setting = setting, criteria = criteria,
         result = list(designs = designs, seconds = seconds,
                       nthreads = nthreads))
  }, error = function(e) conditionMessage(e))
}

# Writes `bytes` to the file `path` (appended with `append`) and checks that
# all of them arrived: the file's size, and the bytes read back. R reports a
# full disk only as a warning, or not at all (a write that fits in the
# buffer fails at close), and leaves a short or empty file behind; a short
# append is cut back to where it began. Gives NULL, or what went wrong.
write_file <- function(path, bytes, append = FALSE) {
  problems <- character()
  note <- function(c) {
    problems <<- c(problems, conditionMessage(c))
    if (inherits(c, "warning")) invokeRestart("muffleWarning")
    NULL
  }
  before <- if (append) file.size(path) else 0
  if (is.na(before)) before <- 0
  con <- withCallingHandlers(tryCatch(file(path, if (append) "ab" else "wb"),
                                      error = note), warning = note)
  if (is.null(con)) return(paste(unique(problems), collapse = "; "))
  is_open <- TRUE
  on.exit(if (is_open) close(con))
  withCallingHandlers(tryCatch(writeBin(bytes, con), error = note),
                      warning = note)
  is_open <- FALSE
  withCallingHandlers(tryCatch(close(con), error = note), warning = note)
  size <- file.size(path)
  if (is.na(size) || size != before + length(bytes)) {
    problems <- c(problems, sprintf(
      "only %s of %d bytes reached the file (is its disk full?)",
      format(if (is.na(size)) 0 else max(0, size - before)), length(bytes)))
    if (append && !is.na(size) && size > before) cut_file(path, before)
  } else {
    con <- file(path, "rb")
    if (before > 0) seek(con, before)
    back <- readBin(con, "raw", length(bytes) + 1L)
    close(con)
    if (!identical(back, bytes)) {
      problems <- c(problems, "the file read back differs from what was written")
    }
  }
  if (length(problems)) paste(unique(problems), collapse = "; ") else NULL
}

# Cuts the file `path` back to its first `size` bytes.
cut_file <- function(path, size) {
  con <- file(path, "r+b")
  on.exit(close(con))
  seek(con, size, rw = "write")
  truncate(con)
  invisible()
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
  # appends to it, and two reads could meet different contents.
  bytes <- tryCatch(read_bytes(path), error = function(e) {
    refuse(sprintf("cannot be read (%s)", conditionMessage(e)))
  }, warning = function(w) {
    refuse(sprintf("cannot be read (%s)", conditionMessage(w)))
  })
  magic <- charToRaw(paste0(checkpoint_magic, "\n"))
  if (length(bytes) < length(magic) ||
      !identical(bytes[seq_along(magic)], magic)) {
    if (looks_like_rds(bytes[seq_len(min(length(bytes), 8L))])) {
      refuse("is an .rds file, the format of checkpoints of earlier versions of tarnwick, which is not read: reading it means unserializing it, which a damaged or crafted file can crash")
    }
    refuse("is not a tarnwick checkpoint, or its header is damaged")
  }
  # Only printable ASCII, tabs and newlines are ever written.
  if (any(bytes != as.raw(10L) & bytes != as.raw(9L) &
          (bytes < as.raw(32L) | bytes > as.raw(126L)))) {
    refuse("is damaged: it holds bytes that tarnwick does not write")
  }
  if (bytes[length(bytes)] != as.raw(10L)) {
    refuse("is damaged: its last line is incomplete (a save cut short, or a truncated copy)")
  }
  lines <- strsplit(rawToChar(bytes), "\n", fixed = TRUE)[[1]]
  format_line <- if (length(lines) >= 2L) lines[2L] else ""
  if (!grepl("^format: [0-9]{1,4}$", format_line)) {
    refuse("is damaged: its header has no format line")
  }
  stated <- sub("^format: ", "", format_line)
  if (stated == "1") {
    refuse("is in checkpoint format 1 of earlier versions of tarnwick, which is not read: reading it means unserializing it, which a damaged or crafted file can crash")
  }
  if (stated != as.character(checkpoint_format)) {
    refuse(sprintf("is in checkpoint format %s, which this version of tarnwick does not read (it reads format %d), or its header is damaged",
                   stated, checkpoint_format))
  }
  if (length(lines) < 5L || !grepl("^family: [A-Za-z]{1,20}$", lines[3L]) ||
      !grepl("^version: [0-9A-Za-z.-]{1,40}$", lines[4L]) || lines[5L] != "") {
    refuse("is damaged: its header is not one tarnwick writes")
  }
  version <- sub("^version: ", "", lines[4L])
  if (!identical(version, tarnwick_version())) {
    refuse(sprintf("was written by another version of tarnwick (%s; this is %s), whose designs may differ",
                   version, tarnwick_version()))
  }
  written_for <- sub("^family: ", "", lines[3L])
  if (!identical(written_for, family)) {
    refuse(sprintf("was written for a scan with another family (%s)",
                   written_for))
  }
  body <- lines[-seq_len(5L)]
  shaped <- grepl("^[0-9a-f]{32}\t", body)
  if (!all(shaped)) {
    refuse(sprintf("is damaged: line %d is not an entry", which(!shaped)[1L] + 5L))
  }
  texts <- substring(body, 34L)
  sums <- tryCatch(text_md5(texts), error = function(e) {
    refuse(sprintf("could not be checked: %s", conditionMessage(e)))
  })
  wrong <- which(sums != substr(body, 1L, 32L))
  if (length(wrong)) {
    refuse(sprintf("is damaged: line %d does not match its checksum",
                   wrong[1L] + 5L))
  }
  entries <- vector("list", length(texts))
  for (k in seq_along(texts)) {
    entry <- parse_entry(family, texts[[k]])
    if (is.character(entry)) {
      refuse(sprintf("is not a checkpoint tarnwick wrote: line %d holds no entry of a %s scan (%s)",
                     k + 5L, family, entry))
    }
    entries[[k]] <- entry
  }
  entries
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
