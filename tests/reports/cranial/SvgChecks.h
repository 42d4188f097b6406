#pragma once

// Checks shared by the figure and chart tests: every fragment is well-formed XML, and every
// numeric SVG attribute is written with a decimal point whatever the report language.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace fendral::test::svg {

// Parses the fragment inside a root element; returns the reader's error text, empty when well-formed.
inline QString xmlError(const QString& fragment)
{
    QXmlStreamReader reader(QStringLiteral("<root>") + fragment + QStringLiteral("</root>"));
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString() : QString();
}

// Every numeric attribute of every element, checked to be a plain number with a decimal point.
inline void expectPointNumbers(const QString& fragment)
{
    static const QStringList numeric{"x", "y",     "x1",     "y1",        "x2",      "y2", "cx", "cy",
                                     "r", "width", "height", "font-size", "opacity", "rx", "dy", "stroke-width"};
    static const QRegularExpression plainNumber(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    QXmlStreamReader reader(QStringLiteral("<root>") + fragment + QStringLiteral("</root>"));
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        for (const QXmlStreamAttribute& attribute : reader.attributes()) {
            if (numeric.contains(attribute.name().toString()))
                EXPECT_TRUE(plainNumber.match(attribute.value()).hasMatch())
                    << attribute.name().toString().toStdString() << "=" << attribute.value().toString().toStdString();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
}

} // namespace fendral::test::svg
