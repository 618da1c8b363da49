// The incremental least-squares solver against a direct solution of the
// weighted normal equations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "ekutil/least_squares.h"

namespace {

// Records live on the heap at their exact size, so that the address
// sanitizer sees any access beyond them.
struct Record {
    // The block arrives uninitialised, so every test calls ek_init_lls before it reads or updates
    // the record.
    EKLeastSquares *m = static_cast<EKLeastSquares *>(std::malloc(sizeof(EKLeastSquares)));
    Record() = default;
    // A copy would share m, and both destructors would free the same block.
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    ~Record() { std::free(m); }
};

// Observations y = sum(weights[i] * x[i]) + noise, with x uniform in [-1, 1].
std::vector<std::vector<double>> observations(int n, int count, const std::vector<double> &weights,
                                              double noise, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(-1, 1);
    std::vector<std::vector<double>> rows;
    for (int t = 0; t < count; ++t) {
        std::vector<double> var(n + 1);
        // Element 0 holds y and elements 1 to n hold the x values, the layout ek_update_lls is
        // given. With n = 2, weights {2, 3} and no noise, var[0] ends as 2 * var[1] + 3 * var[2].
        var[0] = noise * uniform(rng);
        for (int i = 1; i <= n; ++i) {
            var[i] = uniform(rng);
            var[0] += weights[i - 1] * var[i];
        }
        rows.push_back(var);
    }
    return rows;
}

// The order-j coefficients from the normal equations of the weighted sums,
// by Gaussian elimination with partial pivoting in long double.
std::vector<long double> normal_equations(const std::vector<std::vector<double>> &rows, double decay, int order)
{
    // Order j uses the first j + 1 variables, so order 0 is a system of one unknown.
    const int size = order + 1;
    std::vector<std::vector<long double>> a(size, std::vector<long double>(size + 1, 0));
    long double weight = 1;
    // Walking from the newest row back gives it weight 1, the one before it decay, then decay
    // squared. This equals scaling the running sums by decay before each new row is added.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row, weight *= decay)
        for (int i = 0; i < size; ++i) {
            for (int k = 0; k < size; ++k)
                a[i][k] += weight * (*row)[1 + i] * (*row)[1 + k];
            // The extra last column carries the right-hand side, so row swaps and eliminations
            // apply to it as well.
            a[i][size] += weight * (*row)[1 + i] * (*row)[0];
        }
    for (int col = 0; col < size; ++col) {
        int pivot = col;
        for (int r = col + 1; r < size; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        std::swap(a[col], a[pivot]);
        // Rows above the pivot are eliminated too, which leaves a diagonal matrix and makes back
        // substitution unnecessary.
        for (int r = 0; r < size; ++r) {
            if (r == col)
                continue;
            // The factor is taken before the inner loop, whose first step overwrites a[r][col]
            // with zero.
            const long double f = a[r][col] / a[col][col];
            for (int k = col; k <= size; ++k)
                a[r][k] -= f * a[col][k];
        }
    }
    std::vector<long double> c(size);
    for (int i = 0; i < size; ++i)
        c[i] = a[i][size] / a[i][i];
    return c;
}

// The weighted residual sum of squares of a predictor, computed directly.
long double residual_energy(const std::vector<std::vector<double>> &rows, double decay, const double *coefficients,
                            int order)
{
    long double energy = 0, weight = 1;
    // The row weights must match those in normal_equations, or the energy would belong to a
    // different fit.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row, weight *= decay) {
        long double prediction = 0;
        for (int i = 0; i <= order; ++i)
            prediction += coefficients[i] * (*row)[1 + i];
        energy += weight * ((*row)[0] - prediction) * ((*row)[0] - prediction);
    }
    return energy;
}

TEST(LeastSquares, EmptyModel)
{
    Record r;
    ek_init_lls(r.m, 0);
    EXPECT_EQ(r.m->nb_indep_vars, 0);
    // With no independent variables a row is just y, and a fresh record accumulates 5 * 5 = 25.
    const double var[1] = {5};
    ek_update_lls(r.m, var, 1);
    EXPECT_EQ(r.m->covariance[0][0], 25);
    ek_solve_lls(r.m, 0, 0);
    // Order -1 is a sum of no terms, so no parameter is needed and the prediction is 0.
    EXPECT_EQ(ek_evaluate_lls(r.m, nullptr, -1), 0);
    for (const auto &row : r.m->coefficients)
        for (double c : row)
            ASSERT_EQ(c, 0);
}

TEST(LeastSquares, ExactTwoVariableFit)
{
    Record r;
    ek_init_lls(r.m, 2);
    // Without noise y is exactly 2 * x1 + 3 * x2, so order 1 must recover both weights and leave
    // no residual.
    const auto rows = observations(2, 50, {2, 3}, 0, 1);
    for (const auto &row : rows)
        ek_update_lls(r.m, row.data(), 1);
    ek_solve_lls(r.m, 0, 0);
    EXPECT_NEAR(r.m->coefficients[1][0], 2, 1e-12);
    EXPECT_NEAR(r.m->coefficients[1][1], 3, 1e-12);
    EXPECT_NEAR(r.m->variances[1], 0, 1e-9);
    // Order 0: the best fit of y by x1 alone, sum(x1*y) / sum(x1*x1).
    double xy = 0, xx = 0;
    for (const auto &row : rows)
        xy += row[1] * row[0], xx += row[1] * row[1];
    EXPECT_NEAR(r.m->coefficients[0][0], xy / xx, 1e-12);
    EXPECT_NEAR(r.m->variances[0], residual_energy(rows, 1, r.m->coefficients[0], 0), 1e-9);
    const double param[2] = {10, -1};
    // 2 * 10 + 3 * -1 = 17.
    EXPECT_NEAR(ek_evaluate_lls(r.m, param, 1), 17, 1e-10);
}

TEST(LeastSquares, EveryOrderMatchesNormalEquations)
{
    const int n = 6;
    const double decay = 0.97;
    const auto rows = observations(n, 300, {0.5, -1.25, 2, 0.75, -0.3, 1.5}, 0.1, 2);
    Record r;
    ek_init_lls(r.m, n);
    for (const auto &row : rows)
        ek_update_lls(r.m, row.data(), decay);
    ek_solve_lls(r.m, 0, 0);
    for (int order = 0; order < n; ++order) {
        const std::vector<long double> expected = normal_equations(rows, decay, order);
        for (int i = 0; i <= order; ++i)
            EXPECT_NEAR(r.m->coefficients[order][i], static_cast<double>(expected[i]), 1e-9)
                << "order " << order << " coefficient " << i;
        const double energy = static_cast<double>(residual_energy(rows, decay, r.m->coefficients[order], order));
        // covariance[0][0] is the weighted energy of y, so the tolerance scales with the data
        // instead of being absolute.
        EXPECT_NEAR(r.m->variances[order], energy, 1e-9 * r.m->covariance[0][0]) << "order " << order;
        // The + 1 skips y, because the evaluation takes only the independent variables.
        EXPECT_NEAR(ek_evaluate_lls(r.m, rows[7].data() + 1, order),
                    [&] {
                        double p = 0;
                        for (int i = 0; i <= order; ++i)
                            p += rows[7][1 + i] * r.m->coefficients[order][i];
                        return p;
                    }(),
                    1e-12);
    }
}

TEST(LeastSquares, DuplicatedVariableStaysFinite)
{
    Record r;
    ek_init_lls(r.m, 2);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> uniform(-1, 1);
    for (int t = 0; t < 40; ++t) {
        const double x = uniform(rng);
        // Both variables carry the same x, so the covariance matrix is singular and every pair of
        // coefficients adding up to 4 fits equally well.
        const double var[3] = {4 * x, x, x};
        ek_update_lls(r.m, var, 1);
    }
    ek_solve_lls(r.m, 1e-6, 0);
    // The second pivot has no energy left: it becomes 1.0.
    EXPECT_EQ(r.m->covariance[2][1], 1.0);
    for (int order = 0; order < 2; ++order) {
        for (int i = 0; i <= order; ++i)
            EXPECT_TRUE(std::isfinite(r.m->coefficients[order][i]));
        EXPECT_TRUE(std::isfinite(r.m->variances[order]));
    }
    // The data fix only the sum of the two coefficients; how it is split depends on how the solver
    // treats the empty pivot.
    EXPECT_NEAR(r.m->coefficients[1][0] + r.m->coefficients[1][1], 4, 1e-9);
}

TEST(LeastSquares, PartialAndRepeatedSolves)
{
    const int n = 4;
    const auto rows = observations(n, 120, {1, 2, 3, 4}, 0.2, 4);
    Record once, twice;
    ek_init_lls(once.m, n);
    ek_init_lls(twice.m, n);
    for (size_t t = 0; t < rows.size(); ++t) {
        ek_update_lls(once.m, rows[t].data(), 0.99);
        ek_update_lls(twice.m, rows[t].data(), 0.99);
        // One record is also solved after 61 rows, then keeps accumulating. If that solve
        // disturbed the sums, the final records would differ.
        if (t == 60)
            ek_solve_lls(twice.m, 0, 0);
    }
    ek_solve_lls(once.m, 0, 0);
    ek_solve_lls(twice.m, 0, 0);
    // The factor never overwrites the accumulated triangle.
    EXPECT_EQ(std::memcmp(once.m, twice.m, sizeof(EKLeastSquares)), 0);

    // min_order = n solves nothing beyond the forward pass into row 0.
    EKLeastSquares before;
    // This snapshot of the full solve is the reference for both restricted solves below.
    std::memcpy(&before, once.m, sizeof(before));
    ek_solve_lls(once.m, 0, n);
    // The size leaves out row 0, which the forward pass is allowed to overwrite, and covers all
    // the rows after it.
    EXPECT_EQ(std::memcmp(once.m->coefficients[1], before.coefficients[1], sizeof(before.coefficients) -
                                                                               sizeof(before.coefficients[0])),
              0);
    EXPECT_EQ(std::memcmp(once.m->variances, before.variances, sizeof(before.variances)), 0);

    // min_order = 2 solves orders 3 and 2; row 0 keeps the forward pass.
    Record partial;
    ek_init_lls(partial.m, n);
    for (const auto &row : rows)
        ek_update_lls(partial.m, row.data(), 0.99);
    ek_solve_lls(partial.m, 0, 2);
    // All n entries are compared, so for order 2 the unused fourth coefficient has to match as
    // well.
    for (int order = 2; order < n; ++order)
        EXPECT_EQ(std::memcmp(partial.m->coefficients[order], before.coefficients[order], sizeof(double) * n), 0);
    // Order 1 lies below min_order, so its row and variance still hold the zeros from ek_init_lls.
    EXPECT_EQ(partial.m->coefficients[1][0], 0);
    EXPECT_EQ(partial.m->variances[1], 0);
}

// Counts and orders beyond the record are clamped to it.
TEST(LeastSquares, ClampsToTheRecord)
{
    Record r;
    ek_init_lls(r.m, 40);
    EXPECT_EQ(r.m->nb_indep_vars, EK_LLS_MAX_VARS);
    ek_init_lls(r.m, -3);
    EXPECT_EQ(r.m->nb_indep_vars, 0);

    ek_init_lls(r.m, 4);
    // Setting the field directly bypasses the clamp in ek_init_lls, so the update and the solve
    // have to limit the count themselves.
    r.m->nb_indep_vars = 1000;
    // Exactly y plus the largest number of variables, so reading by the count of 1000 would run
    // past the end.
    std::vector<double> var(EK_LLS_MAX_VARS + 1);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> uniform(-1, 1);
    for (int t = 0; t < 100; ++t) {
        for (double &v : var)
            v = uniform(rng);
        ek_update_lls(r.m, var.data(), 0.9);
    }
    // A negative min_order must still stop at order 0, whose variance is checked next.
    ek_solve_lls(r.m, 1e-9, -5);
    EXPECT_TRUE(std::isfinite(r.m->variances[0]));
    EXPECT_TRUE(std::isfinite(r.m->variances[EK_LLS_MAX_VARS - 1]));
    const double top = ek_evaluate_lls(r.m, var.data() + 1, EK_LLS_MAX_VARS - 1);
    // Order 500 is reduced to the highest one, so both calls sum the same terms and the results
    // are exactly equal.
    EXPECT_EQ(ek_evaluate_lls(r.m, var.data() + 1, 500), top);
}

}  // namespace
