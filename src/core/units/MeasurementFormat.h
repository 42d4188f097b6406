#pragma once

#include <QLocale>
#include <QObject>
#include <QString>

// Turns stored quantities (millimetres, cm, cm², cm³, degrees) into the texts users see, in
// millimetres or inches. The unit is read from the settings on every call, so the
// functions are reentrant and may run on worker threads. The decimal-separator override
// is per thread.
namespace fendral::core::measure {

QString currentUnit();
QString normalizeUnit(const QString& code);
bool isInches();
bool isImperial();

// Process-wide notifier of unit changes; created on first use and never deleted.
class UnitNotifier : public QObject {
    Q_OBJECT
public:
    static UnitNotifier* instance();

signals:
    void unitChanged(QString unit);

private:
    UnitNotifier() = default;
};

void notifyUnitChanged();

double toDisplayLength(double mm);
double toDisplayLengthCm(double cm);
double toDisplayArea(double cm2);
double toDisplayVolume(double cm3);

QString lengthUnit();
QString lengthUnitCm();
QString areaUnit();
QString volumeUnit();

int displayDecimals(int decimals);

QString number(double value, int decimals);
QString formatDecimal(double value);
QString formatLength(double mm, int decimals);
QString formatLengthCm(double cm, int decimals);
QString formatArea(double cm2, int decimals);
QString formatVolume(double cm3, int decimals);
QString formatLengthFixed(double mm);
QString formatVolumeFixed(double cm3);

QString formatLengthWithUnit(double mm);
QString formatAreaWithUnit(double cm2);
QString formatAreaMm2WithUnit(double mm2);
QString formatVolumeWithUnit(double cm3);
QString formatAngle(double degrees);

QString localizeDecimalPoint(const QString& text);
QLocale localeForLanguage(const QString& code);

// Makes the calling thread use its own decimal separator until the scope ends (documents
// printed in a language other than the UI's). Scopes nest; destroy on the creating thread.
class DecimalSeparatorScope {
public:
    explicit DecimalSeparatorScope(const QString& separator);
    ~DecimalSeparatorScope();
    DecimalSeparatorScope(const DecimalSeparatorScope&) = delete;
    DecimalSeparatorScope& operator=(const DecimalSeparatorScope&) = delete;

private:
    QString previousText_;
    bool previousActive_;
};

QString withUnits(const QString& text);
QString expandLengthTokens(const QString& text, bool imperial);

} // namespace fendral::core::measure
