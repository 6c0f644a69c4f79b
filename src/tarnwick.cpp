// The library's code lives in three folders below this one: host/ (the
// initialisation entry and the parallel search frame both families share),
// jones/ and parashar/ (each family's calculators, searches and entry
// points). configure lists their files for the build.
