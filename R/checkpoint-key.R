# How a checkpoint keys the results of a scan: by setting (with its limits)
# and criteria.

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
