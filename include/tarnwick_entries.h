// The .C entry points of the tarnwick library, defined in src/r/ (one file
// per family, and the entries both share); every argument points to element
// 0 of an R vector.
#ifndef TARNWICK_ENTRIES_H_
#define TARNWICK_ENTRIES_H_

#include "tarnwick.h"

extern "C" {

// The original searches: one design, written into the outputs only when
// one is found (EN enters as the bound, 0 or less for none).
TARNWICK_EXPORT void Djones(double* alpha, double* beta, double* p0, double* p1,
                            double* p2, double* prop2, int* nmax, int* r11,
                            int* r21, int* n11, int* n21, int* n2both, int* r1,
                            int* r2, int* n22s, int* r2s, double* typeI_error,
                            double* power, double* PET, double* EN,
                            int* nthreads);

TARNWICK_EXPORT void Dparashar(double* alpha, double* beta, double* p0,
                               double* p1, double* p2, int* nmax, int* r11,
                               int* r21, int* n11, int* n21, int* r2s,
                               int* N2s, int* r1, int* r2, int* N1, int* N2,
                               double* typeI_error, double* power, double* PET,
                               double* EN, int* nthreads);

// .C entry points of the searches with rows. `setting` holds alpha, beta,
// p0, p1, p2 (Jones: then prop2) and the bound on EN (0 or less: none);
// Jones's `stage1` holds r11, r21, n11, n21; `control` holds nmax, nthreads,
// the progress code (0 none, 1 bar, 2 lines), whether to keep the best
// design of every largest total 0 .. nmax (1) or only the best (0), and the
// part of the outer loop to search (0-based) and the number of parts. The
// search writes at most `rows` rows: the design integers of each (Parashar
// 10, Jones 5, in the order of Dparashar's or Djones's outputs), its type I
// error, power, PET and EN, its candidate key (outer index, offer count)
// and whether a design was kept.
TARNWICK_EXPORT void Djones_search(double* setting, int* stage1, int* control,
                                   int* ints, double* figures, double* keys,
                                   int* found, int* rows);

TARNWICK_EXPORT void Dparashar_search(double* setting, int* control, int* ints,
                                      double* figures, double* keys, int* found,
                                      int* rows);

// The same searches for the R functions: each row's integers are the
// design integers followed by the stage-2 sizes n12, n22 and n22s and the
// design's largest total Nmax (Parashar 14, Jones 9 per row). Their
// `control` goes on, after the six values above, with a pair lo, hi per
// column of a row: only designs whose every integer lies within its pair
// are searched and kept (0 and the largest int leave a column open).
TARNWICK_EXPORT void Djones_run(double* setting, int* stage1, int* control, int* ints,
                                double* figures, double* keys, int* found, int* rows);

TARNWICK_EXPORT void Dparashar_run(double* setting, int* control, int* ints,
                                   double* figures, double* keys, int* found, int* rows);

// The rows of the `parts` parts of one split search, as Djones_run or
// Dparashar_run wrote them (`nints` design integers per row, then the
// sizes and Nmax; `rows` rows per part, the parts one after another),
// merged into the rows of the first part by the rule the search applies
// under its lock: per row the smaller EN, at equal EN the design a
// one-thread search meets later (the larger key). With *per_size the rows
// whose EN does not beat every row of a smaller largest total are then
// marked not found, as a whole frontier search leaves them.
TARNWICK_EXPORT void Dmerge_parts(int* parts, int* per_size, int* rows, int* nints,
                                  int* ints, double* figures, double* keys, int* found);

// .C entry points that evaluate one given design rather than search: its
// type I error under p0, its power and the two parts of it (subgroup 1 under
// p1, subgroup 2 under p2), PET and EN under p0, and the probabilities under
// p0 that both subgroups, or subgroup 2 alone, go on to stage 2. Both take
// the stage-2 sizes n12, n22 and n22s. The caller checks the arguments; a
// negative count writes nothing.
using oc_entry_point = void(double* p0, double* p1, double* p2, int* n11, int* n21,
                            int* r11, int* r21, int* n12, int* n22, int* r1, int* r2,
                            int* n22s, int* r2s, double* typeI_error, double* power,
                            double* power1, double* power2, double* PET, double* EN,
                            double* prob_both, double* prob_alone);
TARNWICK_EXPORT oc_entry_point Djones_oc;
TARNWICK_EXPORT oc_entry_point Dparashar_oc;

// .C entry points that evaluate one given design under k scenarios of true
// rates, scenario i with subgroup 1 at q1[i] and subgroup 2 at q2[i]. They
// take the integers of Djones_oc and Dparashar_oc and write k values into
// each output: the probabilities that subgroup 1 is declared active, that
// subgroup 2 is, that subgroup 2 is while subgroup 1 is not (the part of
// the type I error and of the power that the design gives subgroup 2),
// that at least one is; that the trial ends after stage 1 (PET), that both
// subgroups go on, that subgroup 2 goes on alone; and EN. At the scenarios
// (p0, p0), (p1, p0) and (p0, p2) the figures are the OC entry points'
// doubles: prob_any at (p0, p0) is typeI_error, prob_active1 at (p1, .)
// power1, prob_active2_not1 at (p0, p2) power2, and PET, EN, prob_both and
// prob_alone at (p0, p0) theirs. The caller checks the arguments; a
// negative count writes nothing, a rate outside [0, 1] is an R error. They
// poll R as a search does: an interrupt or a time limit ends them as R's
// interrupt or time-limit error, writing nothing.
using scenarios_entry_point = void(int* n11, int* n21, int* r11, int* r21, int* n12,
                                   int* n22, int* r1, int* r2, int* n22s, int* r2s, int* k,
                                   double* q1, double* q2, double* prob_active1,
                                   double* prob_active2, double* prob_active2_not1,
                                   double* prob_any, double* PET, double* prob_both,
                                   double* prob_alone, double* EN);
TARNWICK_EXPORT scenarios_entry_point Djones_scenarios;
TARNWICK_EXPORT scenarios_entry_point Dparashar_scenarios;

// .C entry point of the analysis of a finished trial: one subgroup's path
// (`path` holds a, lo, hi, b, s of tarnwick::inference::StagePath), the null
// rate p0 and the confidence level. With *every != 0 it writes every
// outcome of the path, least extreme first, when *count (the length of the
// output vectors) is enough, and sets *count to the number of outcomes.
// Otherwise it reads *count outcomes from stage and t and writes their
// figures. An outcome the path cannot end in is an R error.
// The strong familywise error of k given designs of one family (0 Jones,
// 1 Parashar): each design's ten integers n11, n21, r11, r21, n12, n22, r1,
// r2, n22s, r2s one after another, its p0; written are the largest
// probability of a false claim over every pair of true rates and subgroup
// 1's rate where it is reached, subgroup 2 at p0.
TARNWICK_EXPORT void Dstrong_error(int* family, int* k, int* designs, double* p0,
                                   double* value, double* at);

TARNWICK_EXPORT void Dinference(int* path, double* p0, double* conf_level,
                                int* every, int* count, int* stage, int* t,
                                int* patients, int* active, double* p_value,
                                double* mle, double* umvue,
                                double* median_unbiased, double* conf_low,
                                double* conf_high);

// The library's ceilings: the largest size, total and boundary whose
// binomial tables it builds, and the most threads a search starts.
TARNWICK_EXPORT void Dlimits(int* largest_n, int* most_threads);

// .C entry point of the analysis of a subgroup whose stage 2 ran with
// another size than planned: the planned path as for Dinference, and
// *count runs, each the stage-1 count x1 (in the path's continue region),
// the stage-2 patients m treated and their responses x2. It writes each
// run's figures (tarnwick::inference::analyse_run). A run outside the path
// is an R error.
TARNWICK_EXPORT void Dadapted_inference(int* path, double* p0,
                                        double* conf_level, int* count,
                                        int* x1, int* m, int* x2, int* stage,
                                        int* t, int* patients, int* active,
                                        double* p_value, double* mle,
                                        double* umvue, double* median_unbiased,
                                        double* conf_low, double* conf_high);

}

#endif
