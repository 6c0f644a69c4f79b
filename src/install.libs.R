# Installs the shared library as R's own step does: the library's sources
# live in the layer folders below src/ (see ../configure), not in src/
# itself, where R looks for them to decide that it installs the library.
# This is that step as "Writing R Extensions" gives it.
files <- Sys.glob(paste0("*", SHLIB_EXT))
dest <- file.path(R_PACKAGE_DIR, paste0("libs", R_ARCH))
dir.create(dest, recursive = TRUE, showWarnings = FALSE)
file.copy(files, dest, overwrite = TRUE)
if (file.exists("symbols.rds")) {
  file.copy("symbols.rds", dest, overwrite = TRUE)
}
