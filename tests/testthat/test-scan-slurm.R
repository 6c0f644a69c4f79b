# A scan whose settings run as jobs of a real scheduler: a one-node Slurm
# cluster started on this machine by tools/slurm.sh (munged, slurmctld and
# slurmd, all state under a temporary folder), reached through
# future.batchtools. The daemons are stopped when the test ends.

slurm_script <- function() {
  normalizePath(test_path("..", "..", "tools", "slurm.sh"), mustWork = FALSE)
}

slurm_programs <- c("munged", "mungekey", "slurmctld", "slurmd", "sbatch",
                    "squeue", "sinfo")

test_that("a scan run as Slurm jobs equals the sequential scan", {
  skip_if_not_installed("future")
  skip_if_not_installed("future.batchtools")
  skip_if_not(file.exists(slurm_script()),
              "tools/slurm.sh comes with the source tree, not the installed package")
  skip_if_not(Sys.info()[["effective_user"]] == "root",
              "the test cluster runs its daemons as root")
  found <- nzchar(Sys.which(slurm_programs)) |
    file.exists(file.path("/usr/sbin", slurm_programs))
  skip_if_not(all(found), paste(
    "the test cluster needs", paste(slurm_programs[!found], collapse = ", "),
    "(Debian: slurm-wlm, munge)"))

  script <- slurm_script()
  dir <- tempfile("slurm-")
  dir.create(dir)
  old_path <- Sys.getenv("PATH")
  Sys.setenv(PATH = paste(old_path, "/usr/sbin", sep = ":"))
  # Later exits run first: the plan and the folder are restored before the
  # daemons are stopped.
  on.exit({
    system2("sh", c(script, "stop", dir))
    Sys.setenv(PATH = old_path)
    Sys.unsetenv("SLURM_CONF")
    unlink(dir, recursive = TRUE)
  }, add = TRUE)
  started <- system2("sh", c(script, "start", dir), stdout = TRUE,
                     stderr = TRUE)
  if (!is.null(attr(started, "status"))) {
    stop("the test cluster did not start:\n", paste(started, collapse = "\n"))
  }
  Sys.setenv(SLURM_CONF = file.path(dir, "slurm.conf"))

  # Each job starts R with this session's libraries, so that it finds the
  # tarnwick under test.
  template <- file.path(dir, "batchtools.slurm.tmpl")
  writeLines(c(
    "#!/bin/sh",
    "#SBATCH --job-name=<%= job.name %>",
    "#SBATCH --output=<%= log.file %>",
    "#SBATCH --nodes=1",
    "#SBATCH --cpus-per-task=<%= resources$cpus %>",
    sprintf("export R_LIBS=%s", shQuote(paste(.libPaths(), collapse = ":"))),
    sprintf("%s -e 'batchtools::doJobCollection(\"<%%= uri %%>\")'",
            shQuote(file.path(R.home("bin"), "Rscript")))), template)

  settings <- data.frame(alpha = c(0.15, 0.2, 0.2), beta = 0.2, p0 = 0.2,
                         p1 = 0.6, p2 = 0.6, nmax = c(16, 16, 14))
  old_dir <- setwd(dir)
  on.exit(setwd(old_dir), add = TRUE, after = FALSE)
  old_plan <- future::plan(future.batchtools::batchtools_slurm,
                           template = template, resources = list(cpus = 1))
  on.exit(future::plan(old_plan), add = TRUE, after = FALSE)
  s <- parashar_scan(settings, criterion = c("optimal", "minimax"),
                     progress = FALSE)

  # Each job's search took the one core Slurm gave it.
  expect_identical(s$nthreads, rep(1L, nrow(s)))
  future::plan(future::sequential)
  expected <- parashar_scan(settings, criterion = c("optimal", "minimax"),
                            nthreads = 1, progress = FALSE)
  untimed <- function(x) {
    x <- as.data.frame(x)
    x$seconds <- NULL
    x
  }
  expect_identical(untimed(s), untimed(expected))
  for (k in seq_len(nrow(s))) {
    expect_identical(scan_design(s, k), scan_design(expected, k))
  }

  # A job the scheduler ends (here cancelled once it runs) leaves its
  # setting's error; the other settings are kept.
  future::plan(future.batchtools::batchtools_slurm, template = template,
               resources = list(cpus = 1))
  # The second setting is `long_parashar` (helper-search.R), which cannot end
  # for minutes on any machine, so that its job is still running when the
  # watcher below cancels it.
  long <- rbind(settings[1, ], as.data.frame(long_parashar))
  system2("sh", c("-c", shQuote(paste(
    "for i in $(seq 1 120); do",
    "job=$(squeue -h -t R -n tarnwick-scan-2 -o %i);",
    "[ -n \"$job\" ] && { scancel $job; break; }; sleep 0.5; done"))),
    wait = FALSE)
  expect_warning(cancelled <- parashar_scan(long, progress = FALSE),
                 "1 of 2 settings failed", class = "tarnwick_scan_failures")
  expect_identical(is.na(cancelled$error), c(TRUE, FALSE))
  expect_match(cancelled$error[2], "CANCELLED", fixed = TRUE)
  expect_identical(untimed(cancelled[1, ]), untimed(s[1, ]))
})
