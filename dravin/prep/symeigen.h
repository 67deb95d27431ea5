// Eigenvalues and eigenvectors of real symmetric matrices, for the Hückel
// calculation of pi systems of any size.
#pragma once

namespace Dravin::Implementation {

/// Diagonalises the symmetric n x n matrix `matrix` (row-major, only read).
/// On return `values` holds the n eigenvalues in descending order and
/// `vectors` (row-major n x n) the orthonormal eigenvectors as columns:
/// vectors[k * n + i] is component k of the eigenvector of values[i].
///
/// Householder reduction to tridiagonal form followed by the QL algorithm with
/// implicit Wilkinson shifts (Golub & Van Loan, Matrix Computations, 4th ed.,
/// sections 8.3); O(n^3) work, O(n^2) memory. Should QL not converge within
/// 60 sweeps for an eigenvalue, cyclic Jacobi rotations take over. Returns 1;
/// n < 1 does nothing and returns 0.
[[nodiscard]] int symmetric_eigen(int n, const double* matrix, double* values, double* vectors);

/// Cyclic Jacobi diagonalisation with the same contract as symmetric_eigen;
/// O(n^3) per sweep, meant for small matrices and as an independent check.
[[nodiscard]] int jacobi_eigen(int n, const double* matrix, double* values, double* vectors);

}  // namespace Dravin::Implementation
