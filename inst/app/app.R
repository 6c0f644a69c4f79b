# The planner of tarnwick_app() as an app folder, for
# shiny::runApp(system.file("app", package = "tarnwick")) or a Shiny Server.
tarnwick:::app_object()
