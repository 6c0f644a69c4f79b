# The search slots every page of one app shares: a queue, first come first
# served, and the threads of each running search.

# The search slots shared by every session of one app: at most `max`
# searches run at once; the others wait in `queue` (session ids, first come
# first served). `running` holds the threads of each running search, by
# session id.
app_slots <- function(max_searches) {
  slots <- new.env(parent = emptyenv())
  slots$max <- as.integer(max_searches)
  slots$queue <- character()
  slots$running <- integer()
  slots
}

slots_wait <- function(slots, id) {
  if (!id %in% slots$queue) slots$queue <- c(slots$queue, id)
}

# The searches waiting before this one.
slots_ahead <- function(slots, id) match(id, slots$queue) - 1L

# A slot for a waiting search when its turn has come: the threads it gets,
# or NULL while it must wait. The searches starting now (the first of the
# queue, as many as there are free slots) and those running share `total`
# threads equally, at least one each. A search keeps the threads it started
# with, so that one started alone holds all of them until it ends.
slots_take <- function(slots, id, total) {
  free <- slots$max - length(slots$running)
  at <- match(id, slots$queue)
  if (is.na(at) || at > free) return(NULL)
  sharing <- length(slots$running) + min(free, length(slots$queue))
  share <- max(1L, total %/% sharing)
  slots$queue <- slots$queue[-at]
  slots$running[[id]] <- as.integer(share)
  as.integer(share)
}

# A session's search ends or is withdrawn: its slot or its place in the
# queue is free.
slots_release <- function(slots, id) {
  slots$queue <- setdiff(slots$queue, id)
  slots$running <- slots$running[names(slots$running) != id]
}

app_waiting_text <- function(ahead) {
  if (ahead == 0L) "Waiting for a free search slot: next in line."
  else sprintf("Waiting for a free search slot: %d search%s ahead.", ahead,
               if (ahead == 1L) "" else "es")
}
