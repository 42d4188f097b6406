#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QWidget;

namespace fendral::ui {

// Style sheets for the Qt Widgets side in the colours of the QML theme module, two
// in-place restylers, and the monochrome line icons of the tool panels. Stateless; the
// builders may run on any thread, the restylers and toolIcon on the GUI thread.
namespace Theme {

// Fixed palette shared with the QML theme module (Colors.fixed).
namespace Tokens {
inline constexpr const char* white = "#ffffff";
inline constexpr const char* gray50 = "#f8fafc";
inline constexpr const char* gray100 = "#f1f5f9";
inline constexpr const char* gray200 = "#e2e8f0";
inline constexpr const char* gray300 = "#cbd5e1";
inline constexpr const char* gray400 = "#94a3b8";
inline constexpr const char* gray500 = "#64748b";
inline constexpr const char* gray600 = "#475569";
inline constexpr const char* gray700 = "#334155";
inline constexpr const char* gray800 = "#1e293b";
inline constexpr const char* gray900 = "#0f172a";
inline constexpr const char* blue100 = "#dbeafe";
inline constexpr const char* blue300 = "#93c5fd";
inline constexpr const char* blue400 = "#60a5fa";
inline constexpr const char* blue500 = "#3b82f6";
inline constexpr const char* blue600 = "#2563eb";
inline constexpr const char* blue800 = "#1e40af";
inline constexpr const char* amber50 = "#fffbeb";
inline constexpr const char* amber300 = "#fcd34d";
inline constexpr const char* amber500 = "#f59e0b";
inline constexpr const char* amber700 = "#b45309";
inline constexpr const char* red50 = "#fef2f2";
inline constexpr const char* red500 = "#ef4444";
} // namespace Tokens

QString calloutStyle(bool dark, const QString& kind);
QString buttonStyle(const QString& variant);
QString primaryButtonStyle();
QString secondaryButtonStyle();
QString destructiveButtonStyle();
QString toggleButtonStyle();
QString panelButtonStyle(bool dark, bool primary);
QString sectionToggleStyle(bool dark);
QString toolboxStackStyle(bool dark);
QString emptyStateLabelStyle();
QString groupBoxStyle();
QString noteLabelStyle();
QString listWidgetStyle();
QString cardStyle(bool dark);
QString panelStyle(bool dark);
QString stepNextButtonStyle(bool dark);
QString stepBackButtonStyle(bool dark);
QString pageBackgroundStyle(bool dark);
QString hintLabelStyle();
QString panelTitleStyle(bool dark);
QString sliderStyle(bool dark);
QString comingSoonBadgeStyle(bool dark);
QString spinBoxStyle(bool dark);
QString infoChipStyle();
QString mainWindowStyle(bool dark);

// Upper-cases the caption by the current UI language's rules and gives it the caption look.
void styleSectionLabel(QLabel* label, bool dark);
// Restyles a whole toolbox tree: titles, labels, section buttons and cards.
void applyToolboxTheme(QWidget* root, bool dark);

// Line icon drawn on a 24-unit grid; unknown names give a small circle.
QIcon toolIcon(const QString& name, const QColor& colour, int size);

// Upper case by the rules of a UI language ("tr": dotted i to İ, dotless ı to I).
QString upperCaseFor(const QString& language, const QString& text);

} // namespace Theme

} // namespace fendral::ui
