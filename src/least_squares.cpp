// Incremental linear least squares over an accumulated covariance matrix.

#include "ekutil/least_squares.h"

#include <cmath>
#include <cstring>

namespace ek {
namespace {

int clamped(int value, int low, int high)
{
    return value < low ? low : value > high ? high : value;
}

int variable_count(const EKLeastSquares &m)
{
    return clamped(m.nb_indep_vars, 0, EK_LLS_MAX_VARS);
}

void update(EKLeastSquares &m, const double *var, double decay)
{
    const int n = variable_count(m);
    for (int i = 0; i <= n; ++i)
        for (int j = i; j <= n; ++j)
            m.covariance[i][j] = m.covariance[i][j] * decay + var[i] * var[j];
}

void solve(EKLeastSquares &m, double threshold, int min_order)
{
    const int n = variable_count(m);
    min_order = clamped(min_order, 0, n);
    // The independent block C, the cross terms b and the factor L are views
    // of the covariance matrix: C and b in its upper triangle, L strictly
    // below the diagonal, so solving never disturbs what was accumulated.
    auto C = [&m](int i, int j) -> double & { return m.covariance[1 + i][1 + j]; };
    auto b = [&m](int i) -> double & { return m.covariance[0][1 + i]; };
    auto L = [&m](int i, int k) -> double & { return m.covariance[1 + i][k]; };
    double *z = m.coefficients[0];

    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            double s = C(i, j);
            for (int k = i - 1; k >= 0; --k)
                s -= L(i, k) * L(j, k);
            if (i == j)
                L(i, i) = s < threshold ? 1.0 : std::sqrt(s);
            else
                L(j, i) = s / L(i, i);
        }
    }

    for (int i = 0; i < n; ++i) {
        double s = b(i);
        for (int k = i - 1; k >= 0; --k)
            s -= L(i, k) * z[k];
        z[i] = s / L(i, i);
    }

    // Row 0 is z itself, so order 0 comes last and only then overwrites it.
    for (int j = n - 1; j >= min_order; --j) {
        double *coefficient = m.coefficients[j];
        for (int i = j; i >= 0; --i) {
            double s = z[i];
            for (int k = i + 1; k <= j; ++k)
                s -= L(k, i) * coefficient[k];
            coefficient[i] = s / L(i, i);
        }

        double variance = m.covariance[0][0];
        for (int i = 0; i <= j; ++i) {
            double s = coefficient[i] * C(i, i) - 2 * b(i);
            for (int k = 0; k < i; ++k)
                s += 2 * coefficient[k] * C(k, i);
            variance += coefficient[i] * s;
        }
        m.variances[j] = variance;
    }
}

double evaluate(const EKLeastSquares &m, const double *param, int order)
{
    if (order < 0)
        return 0;
    order = clamped(order, 0, EK_LLS_MAX_VARS - 1);
    double sum = 0;
    for (int i = 0; i <= order; ++i)
        sum += param[i] * m.coefficients[order][i];
    return sum;
}

}  // namespace
}  // namespace ek

extern "C" {

void ek_init_lls(EKLeastSquares *m, int indep_count)
{
    std::memset(m, 0, sizeof(*m));
    m->nb_indep_vars = ek::clamped(indep_count, 0, EK_LLS_MAX_VARS);
}

void ek_update_lls(EKLeastSquares *m, const double *var, double decay)
{
    ek::update(*m, var, decay);
}

void ek_solve_lls(EKLeastSquares *m, double threshold, int min_order)
{
    ek::solve(*m, threshold, min_order);
}

double ek_evaluate_lls(const EKLeastSquares *m, const double *param, int order)
{
    return ek::evaluate(*m, param, order);
}

}  // extern "C"
