# The planner of tarnwick_app() as an app folder, for
# shiny::runApp(system.file("app", package = "tarnwick")) or a Shiny Server,
# with the default limits (tarnwick:::app_object(max_searches =,
# idle_minutes =) sets others).
tarnwick:::app_object()
