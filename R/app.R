#' Plan a trial in the browser
#'
#' Starts a Shiny app that searches the frontier of designs of either family
#' (`parashar_designs()` or `jones_designs()`) for a setting entered in the
#' page, and shows the minimax, admissible and optimal designs, the frontier
#' plot, and for a chosen design its print, its operating characteristics
#' and its power curves. A search that finds nothing shows what was asked
#' and what to try instead. Any design of the frontier can be chosen (the
#' optimal one is shown first). Before the first search the page says what
#' to enter; results of a setting the fields no longer hold are marked so,
#' naming the fields that changed, with a Search for the fields' setting.
#' The form takes the error the search keeps within alpha (`error`:
#' "global", the type I error with both subgroups at p0, or "strong", also
#' the strong familywise error), and the table gives each design's strong
#' familywise error `fwer_strong` beside its type I error. In the Jones
#' form the stage-1 fields (n11, n21, r11, r21) start empty and may be left
#' so: the search then searches them, and the page says whether stage 1 was
#' given or searched.
#'
#' For the chosen design the tab "scenarios" gives the operating
#' characteristics under other true rates entered, every pair of them, and
#' their heat map (`*_oc(design, p1 =, p2 =, grid = TRUE)`); the tab
#' "analysis" gives the table of every outcome of [parashar_inference()]
#' (or [jones_inference()]) and, for the counts and the stage-2 sizes
#' treated entered, its report of a finished trial; the tab "interim"
#' gives the report of [parashar_interim()] (or [jones_interim()]) for the
#' stage-1 counts entered, new stage-2 sizes, the stage-1 sizes actually
#' treated (re-planned with them, or the planned boundaries kept) and the
#' prior of the predictive probability. A design re-planned there is the
#' one the analysis tab then analyses. The chosen design, the frontier and
#' the table of every outcome can be downloaded as CSV files, and a report
#' (setting, chosen design, operating characteristics, frontier, and the
#' analysis when asked) as HTML or Word for a protocol to quote.
#'
#' Each field is checked as the searches check their arguments, and a bad
#' value gets the search's own message beside it. The family, the error
#' rule and the filled fields of that family (and nothing else) make up the
#' page's address, so a setting can be bookmarked or sent as a link, also
#' one written by hand (`?family=Jones&alpha=0.1&...`); an address with a
#' complete valid setting asks for its search as the page opens, and one
#' that lacks some of the family's fields leaves them empty and names them
#' (a Jones stage 1 it leaves out is left empty, to be searched). The section
#' "constraints on the design" holds a field per integer the search can be
#' limited on: a number fixes it, "lo-hi" bounds it; the filled ones go to
#' the search as its argument `limits` (see [parashar_design()]) and into
#' the address.
#'
#' Searches run in background R processes (package callr), one per browser
#' session, so that a long search leaves the page, and the pages of other
#' users of the same app, responsive; the page shows the time elapsed and
#' the share of the search done (as the search reports it), and its Stop
#' button interrupts the search. The interim tab's re-plan for a stage 1 of
#' other sizes is such a search too, run the same way (one that the sizes
#' entered no longer ask for is stopped). At most `max_searches` searches
#' of all sessions run at once; a search asked for beyond them waits in a
#' queue, first come first served, and its page says how many searches are
#' ahead of it (Stop withdraws it). A search that starts gets an equal share
#' of the [tarnwick_threads()] threads of the session that started the app
#' (the option `tarnwick.threads`) among the searches then running, at least
#' one, and keeps them until it ends. A background process
#' whose session has searched nothing for `idle_minutes` ends, and so does
#' the process of a session that ends (a closed tab); the app never waits
#' for it to go: an idle process quits at the end of its input, a busy one
#' once it has been interrupted, and one still there ten seconds later is
#' killed. The background processes end with the app's process however it
#' ends, also when it is killed (processx's supervisor ends them). The page
#' needs no network: its scripts and styles come with
#' shiny.
#'
#' The app needs the suggested packages shiny, callr and jsonlite, and
#' rmarkdown for the report.
#'
#' @param port The TCP port the app listens on (on 127.0.0.1 unless the
#'   option `shiny.host` says otherwise): a whole number from 1 to 65535, or
#'   `NULL` for a free one.
#' @param launch.browser Whether to open the app in a browser (or a function
#'   to call with its address), as for [shiny::runApp()].
#' @param max_searches The largest number of searches that run at once, a
#'   whole number of at least 1. The default, half of [tarnwick_threads()]
#'   (at least 1), gives each of them two threads or more when all run.
#' @param idle_minutes Minutes after its last search that a session's
#'   background process ends: a number of at least 0 (`Inf` keeps it for as
#'   long as the session lasts). The next search of the session starts a
#'   fresh one.
#' @param ... Further arguments for [shiny::runApp()].
#' @return Nothing useful; it returns when the app is stopped.
#' @seealso `parashar_designs()`, `jones_designs()`.
#' @examples
#' if (interactive()) tarnwick_app()
#' @export
tarnwick_app <- function(port = NULL, launch.browser = interactive(),
                         max_searches = max(1L, tarnwick_threads() %/% 2L),
                         idle_minutes = 5, ...) {
  call <- sys.call()
  if (!is.null(port) && !(is_single_number(port) && is.finite(port) &&
                            port == trunc(port) && port >= 1 &&
                            port <= 65535)) {
    bad_argument("port", "NULL (a free port) or a whole number from 1 to 65535",
                 port, call)
  }
  check_whole(max_searches, "max_searches", call, lower = 1)
  check_idle_minutes(idle_minutes, call)
  need_packages(c("shiny", "callr", "jsonlite"), "tarnwick_app()")
  shiny::runApp(app_object(max_searches, idle_minutes),
                port = if (!is.null(port)) as.integer(port),
                launch.browser = launch.browser, ...)
}

check_idle_minutes <- function(x, call) {
  if (!(is_single_number(x) && x >= 0)) {
    bad_argument("idle_minutes", "a single number >= 0 (Inf: never)", x, call)
  }
  invisible(as.double(x))
}

# The app, with its own search slots. The page writes and reads its address
# itself (app_link_query(), app_link_setting()) rather than through Shiny's
# bookmarks, which would take in every input of the page and restore values
# a field cannot take (a family of two names) before any check.
app_object <- function(max_searches = max(1L, tarnwick_threads() %/% 2L),
                       idle_minutes = 5) {
  shiny::shinyApp(app_ui, app_server_of(app_slots(max_searches),
                                        idle_minutes))
}
