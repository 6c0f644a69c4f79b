# The planner's address: the setting a link carries, what it lacks, and the
# address of a setting.

# The setting a link carries (NULL for an address with none of the family
# and the fields): each value as Shiny's URL state writes it, in JSON, or as
# the text itself when it is not JSON (a hand-written family=Jones or
# p0=abc). Plain links (?family=Jones&p0=0.1) and those of Shiny's form
# (?_inputs_&family="Jones") read alike.
app_link_setting <- function(query) {
  q <- shiny::parseQueryString(query)
  q <- q[intersect(c("family", "error", names(app_fields), app_limit_ids()),
                   names(q))]
  if (!length(q)) return(NULL)
  lapply(q, function(v) {
    tryCatch(jsonlite::fromJSON(v), error = function(e) v)
  })
}

# What a link lacks for a search: the family, or the fields of its family
# that it does not give (empty when it has them all), in the page's order.
app_link_missing <- function(s) {
  if (is.null(s$family)) return("family")
  # A Jones stage 1 left out is searched: nothing is missing then.
  wanted <- setdiff(app_field_names(s$family), app_optional_fields(s$family))
  intersect(names(app_fields), setdiff(wanted, names(s)))
}

app_missing_text <- function(missing) {
  shown <- app_and(missing)
  if (identical(missing, "family")) {
    return("The link gives no design family: choose one, then press Search.")
  }
  sprintf("The link lacks %s: enter %s, then press Search.", shown,
          if (length(missing) == 1L) "it" else "them")
}

# The page's address for a setting: the family and the fields its search
# takes, in the form of Shiny's URL state (`?_inputs_&name=JSON&...`, the
# family as its plain name), which app_link_setting() reads. Only these go in, so no other input of
# the page (nor a field of the other family) can make the address long.
app_link_query <- function(setting) {
  family <- family_of(setting$family)
  names <- c("family", if (is.null(family)) names(app_fields) else
    intersect(names(app_fields), family$setting))
  # A stage-1 field left empty stays out (the search searches it), and so
  # would a link that leaves it out.
  if (!is.null(family)) {
    names <- names[!(names %in% app_optional_fields(family$name) &
                       vapply(names, function(n) app_empty(setting[[n]]), NA))]
  }
  # The filled constraint fields of the family, as they were typed.
  limit_ids <- if (is.null(family)) character() else
    sprintf("limit_%s", names(app_limits(setting)))
  limit_values <- vapply(limit_ids, function(id) {
    utils::URLencode(trimws(app_limit_text(setting[[id]])), reserved = TRUE)
  }, "")
  values <- vapply(names, function(name) {
    x <- setting[[name]]
    # The family as the plain name a person would type (family=Jones):
    # the link reads it back as text, and it is never a number.
    text <- if (is.null(x)) "null"
    else if (name == "family" && !is.null(family)) x
    else if (is_single_number(x)) app_number_text(x)
    else as.character(jsonlite::toJSON(x, auto_unbox = TRUE, digits = NA))
    utils::URLencode(text, reserved = TRUE)
  }, "")
  # The error rule as its plain word, after the family (the default when
  # the setting has none).
  rule <- if (is.character(setting$error) && length(setting$error) == 1L &&
                !is.na(setting$error)) setting$error else app_error_rules[[1L]]
  names <- append(names, "error", after = 1L)
  values <- append(values, utils::URLencode(rule, reserved = TRUE), after = 1L)
  paste0("?_inputs_&", paste0(c(names, limit_ids), "=", c(values, limit_values),
                              collapse = "&"))
}
