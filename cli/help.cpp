// The --help and --version texts of the front end.
#include "cli/options.h"

namespace Dravin::Cli {

// Returns the whole usage text as one fixed string literal: the commands, input forms, options
// with their stated defaults, exit statuses and examples. Nothing here reads or checks the option
// parser, so the defaults and formats written in this text are prose only and have to be edited by
// hand whenever the behaviour they describe changes.
std::string helpText() {
  // A raw string literal keeps quotes, apostrophes and backslashes in the examples as they are,
  // but it ends at the first close parenthesis followed by a double quote, so the text must never
  // contain that pair. "Usage:" follows the opening delimiter directly, so the text has no leading
  // blank line, and the closing delimiter sits after a final line break, so the text ends with
  // one. Option descriptions are aligned with spaces, including continuation lines indented to the
  // description column, so edits should keep that alignment for fixed-width output.
  return R"(Usage: dravin COMMAND [options] [INPUT ...]

Gives molecules coordinates and describes their connection tables.

Commands:
  2d       2D depiction coordinates (SDF, MOL2) or pictures (SVG)
  extent   bounding-box properties of the 2D depiction as TSV
  inspect  the checked and prepared connection table as JSON lines
  props    the host's atom properties as TSV (one row per atom) or JSON
           lines: partial charges (A_QTOT, Gasteiger-Marsili) and logP
           contributions (A_XLOGP, Wildman-Crippen)
  3d       one 3D conformation per molecule (SDF, MOL2; needs the 3D
           calculator CalcDravin3d in libdravin)
  surface  autocorrelation vector of a property on the molecular surface
           (TSV: record, name, vector; or JSON lines). SD files with 3D
           coordinates are used as they are, the hydrogens they leave
           implicit placed on them; SMILES and 2D input are built in 3D first
  hash     canonical SMILES and 64-bit hash codes per molecule as TSV or
           JSON lines: full (configurations, charges, isotopes), skeleton
           (no configurations), parent (no hydrogen isotopes, charges
           neutralised)
  stereoisomers
           every stereoisomer of the unspecified tetrahedral centres and
           double bonds (SMILES, SDF); allenes and atropisomers are left out

INPUT: files (.smi/.smiles: SMILES, then optional white space and a name per
line; blank lines and lines starting with '#' are skipped; .sdf/.mol: V2000
and V3000 molfiles; gzip-compressed files too; MOL2 is not read), '-' for
standard input, or --smiles TEXT (repeatable). Lines may end in LF, CR LF or
CR. 2d and extent draw molecules of at most 1000 atoms, hydrogens included.

Options:
  -o, --output FILE      output file; '-' is standard output (default). The
                         extension picks the format: .sdf .mol2 .svg .tsv
                         .jsonl .smi (another extension is refused; use -f).
                         For SVG, a folder (FILE ending in '/') gets one
                         picture per molecule
  -f, --format FORMAT    force the output format (sdf, mol2, svg, tsv, jsonl,
                         smi)
  -j, --jobs N           worker processes (default: all cores); the output
                         order always equals the input order
      --timeout MS       per-molecule wall-clock limit in milliseconds; a
                         molecule that exceeds it fails, the batch goes on
                         (default: 60000 for 3d, none for the others)
      --errors FILE      TSV of failed inputs: record, name, input, reason
      --dask ADDRESS     3d, 2d: convert on the Dask cluster of the scheduler
                         at ADDRESS (tcp://host:8786), or 'local' for a
                         cluster of this machine (-j workers, default all
                         cores); inputs are files or URLs the workers read,
                         -o a folder that receives part-00000.sdf ...,
                         errors.tsv and summary.json (needs Python with
                         Dask and Distributed and the dravin package)
      --partition-size N with --dask: records per task (default: sized from
                         the records and workers, at most 1000, smaller
                         towards the end)
      --hydrogens MODE   add: every hydrogen written as an atom; keep: the
                         hydrogens the input names, bracket counts ([CH3])
                         included, as atoms, the others implicit (default
                         keep, except that 2d draws a hydrogen that only
                         carries a configuration, as in [C@@H] or wedged in a
                         molfile, as wedges at its centre; 3d: add).
                         MOL2 always lists every hydrogen
      --precision N      decimals kept by the coordinate calculators (0-15);
                         extent rounds every value to N decimals
      --atom-numbers     2d SVG: each atom's number beside it
      --grid COLS        2d SVG: every picture in one SVG file, COLS per row,
                         each with its name
      --conformers N     3d: up to N distinct conformations per molecule, each
                         its own record with the data fields conformer_index
                         and relative_energy (default: one, no fields)
      --max N            stereoisomers: at most N isomers per molecule
                         (default 32; a note says when the cap cut them)
      --check-3d         stereoisomers: keep only isomers the 3D builder builds
      --3d               stereoisomers: SDF with 3D instead of 2D coordinates

Surface options (defaults as printed):
      --property P       ESP (from the charges A_QTOT), HYP (from the atomic
                         logP contributions A_XLOGP) or HBP (hydrogen
                         bonding) (ESP)
      --autocorrelation A  Moreau, Moran or Geary (Moreau)
      --surface S        Conolly (van der Waals spheres, crevices filled) or
                         Richards (solvent accessible, probe 2.5) (Conolly)
      --density D        points per square Angstrom (10)
      --intervals L      distance intervals, the vector's length (12)
      --min-dist D       shortest point distance counted, Angstrom (1)
      --max-dist D       longest point distance counted, Angstrom (13)
      --dielectric E     dielectric constant of the ESP (1)
      --hydrophobicity H Heiden or Audry potential for HYP (Heiden)
      --min-points N     at least N points: the density is raised once (0)
      --points FILE      surface points with their values: "x y z value"
                         per line, or PLY when FILE ends in .ply; with more
                         than one molecule, FILE-<record>.<ext> each. At
                         most 60000 points per molecule
  -v, --verbose          core messages to standard error
  -q, --quiet            no failure lines and no summary
      --progress         live progress line on standard error
      --no-progress      no progress line (default when standard error is
                         not a terminal)
  -h, --help             this text
      --version          version and attributions

Exit status: 0 all molecules converted, 1 some failed (the others are still
written), 2 usage error, unreadable input or unwritable output (a run
stops as soon as its output cannot be written).

Examples:
  dravin 2d drugs.smi -o drugs.sdf
  dravin 2d --smiles 'CC(=O)Oc1ccccc1C(=O)O aspirin' -o aspirin.svg
  dravin 2d drugs.smi -o pictures/
  dravin 3d -j 4 --timeout 30000 library.smi -o library-3d.sdf
  dravin extent -j 2 library.sdf -o extents.tsv
  dravin inspect --smiles c1ccncc1 | jq .atoms[0].sybyl
  dravin props ligands.sdf -o ligand-atoms.tsv
  dravin hash -j 2 library.smi -o hashes.tsv
  dravin stereoisomers --smiles 'OC(=O)C(O)C(O)C(=O)O tartaric' -o isomers.smi
  dravin surface --property HBP ligands.sdf -o hbp.tsv
  dravin surface --smiles 'OCC(=O)O glycolic' --points glycolic.ply
)";
}

// Returns the version line, a blank line and the attribution paragraphs; every piece ends in a
// line break, so the result ends with one and can be printed without adding another.
std::string versionText() {
  // The adjacent string literals are joined into one string at compile time, so each piece carries
  // its own "\n"; dropping one would run two lines of the printed text together.
  return "dravin 0.1.0 (libdravin coordinate generator, 2D layout and structure preparation)\n"
         "\n"
         "This software uses the Torsion Library jointly developed by the University of\n"
         "Hamburg, Center for Bioinformatics, Hamburg, Germany and F. Hoffmann-La-Roche\n"
         "Ltd., Basel, Switzerland.\n"
         "Torsion statistics of the Crystallography Open Database from OpenChemLib\n"
         "(BSD-3-Clause) are used to check and complete the torsion-angle library.\n";
}

}  // namespace Dravin::Cli
