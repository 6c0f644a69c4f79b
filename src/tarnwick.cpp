// The library's code lives in four folders below this one: host/ (the
// initialisation entry, the parallel search frame both families share and
// the .C entry points that call into R), inference/ (exact p-values,
// estimates and intervals along one subgroup's path, without R), jones/ and
// parashar/ (each family's calculators, searches and entry points).
// configure lists their files for the build.
