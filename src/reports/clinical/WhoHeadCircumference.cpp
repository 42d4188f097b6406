#include "reports/clinical/WhoHeadCircumference.h"

// Source: World Health Organization, WHO Child Growth Standards: head circumference-for-age,
// arm circumference-for-age, triceps skinfold-for-age and subscapular skinfold-for-age.
// Methods and development. Geneva: WHO, 2007; the published expanded tables
// "Head circumference-for-age, Boys/Girls, Birth to 2 years (z-scores)" (columns Month, L, M,
// S), also published as the WHO growth chart data files of the US CDC.
// WHO's own site could not be reached from the build machine. The rows below were read from
// reproductions of those tables that agree with each other digit for digit (the LMS table
// printed with the WHO infant head circumference calculator of the Merck Manuals, citing
// "LMS Parameters for Boys/Girls: Head-circumference-for-age. World Health Organization 2006",
// and several independent growth-chart programs carrying the same WHO rows). The tests check
// that every M rounds to the 0.1 cm median the reports use.
// L is 1 throughout: the head circumference distribution is normal at every age, so the
// standard deviation is M x S.

namespace fendral::reports::cranialreport {

namespace {

constexpr std::array<WhoLms, 25> kBoys{{
    {1, 34.4618, 0.03686}, {1, 37.2759, 0.03133}, {1, 39.1285, 0.02997}, {1, 40.5135, 0.02918}, {1, 41.6317, 0.02868},
    {1, 42.5576, 0.02837}, {1, 43.3306, 0.02817}, {1, 43.9803, 0.02804}, {1, 44.5300, 0.02796}, {1, 44.9998, 0.02792},
    {1, 45.4051, 0.02790}, {1, 45.7573, 0.02789}, {1, 46.0661, 0.02789}, {1, 46.3395, 0.02789}, {1, 46.5844, 0.02791},
    {1, 46.8060, 0.02792}, {1, 47.0088, 0.02795}, {1, 47.1962, 0.02797}, {1, 47.3711, 0.02800}, {1, 47.5357, 0.02803},
    {1, 47.6919, 0.02806}, {1, 47.8408, 0.02810}, {1, 47.9833, 0.02813}, {1, 48.1201, 0.02817}, {1, 48.2515, 0.02821},
}};

constexpr std::array<WhoLms, 25> kGirls{{
    {1, 33.8787, 0.03496}, {1, 36.5463, 0.03210}, {1, 38.2521, 0.03168}, {1, 39.5328, 0.03140}, {1, 40.5817, 0.03119},
    {1, 41.4590, 0.03102}, {1, 42.1995, 0.03087}, {1, 42.8290, 0.03075}, {1, 43.3671, 0.03063}, {1, 43.8300, 0.03053},
    {1, 44.2319, 0.03044}, {1, 44.5844, 0.03035}, {1, 44.8965, 0.03027}, {1, 45.1752, 0.03019}, {1, 45.4265, 0.03012},
    {1, 45.6551, 0.03006}, {1, 45.8650, 0.02999}, {1, 46.0598, 0.02993}, {1, 46.2424, 0.02987}, {1, 46.4152, 0.02982},
    {1, 46.5801, 0.02977}, {1, 46.7384, 0.02972}, {1, 46.8913, 0.02967}, {1, 47.0391, 0.02962}, {1, 47.1822, 0.02957},
}};

MonthlyTable standardDeviations(const std::array<WhoLms, 25>& rows)
{
    MonthlyTable sd{};
    for (std::size_t month = 0; month < rows.size(); ++month)
        sd[month] = rows[month].m * rows[month].s;
    return sd;
}

} // namespace

const std::array<WhoLms, 25>& whoOfcBoysLms()
{
    return kBoys;
}

const std::array<WhoLms, 25>& whoOfcGirlsLms()
{
    return kGirls;
}

const MonthlyTable whoOfcBoysMedianCm{34.5, 37.3, 39.1, 40.5, 41.6, 42.6, 43.3, 44.0, 44.5, 45.0, 45.4, 45.8, 46.1,
                                      46.3, 46.6, 46.8, 47.0, 47.2, 47.4, 47.5, 47.7, 47.8, 48.0, 48.1, 48.3};
const MonthlyTable whoOfcGirlsMedianCm{33.9, 36.5, 38.3, 39.5, 40.6, 41.5, 42.2, 42.8, 43.4, 43.8, 44.2, 44.6, 44.9,
                                       45.2, 45.4, 45.7, 45.9, 46.1, 46.2, 46.4, 46.6, 46.7, 46.9, 47.0, 47.2};
const MonthlyTable whoOfcBoysSdCm = standardDeviations(kBoys);
const MonthlyTable whoOfcGirlsSdCm = standardDeviations(kGirls);

} // namespace fendral::reports::cranialreport
