// The schema check of answers from servers that take no JSON schema: the definitions the
// service's schemas share ("$defs" and "$ref") are followed, so a label the request lacks fails.
#include "ai/service/AiJsonSchema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace qh;

namespace {

// The allowed labels stand only under "$defs", so a check that skipped the "$ref" would let u9 or
// a number through. The array's own limit of two items sits beside the reference.
QJsonObject schema()
{
    return QJsonDocument::fromJson(R"({
        "type": "object", "additionalProperties": false, "required": ["cited"],
        "properties": {"cited": {"type": "array", "maxItems": 2, "items": {"$ref": "#/$defs/line"}}},
        "$defs": {"line": {"type": "string", "enum": ["u1", "u2"]}}
    })").object();
}

} // namespace

class TestAiJsonSchema : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void definitionsAreFollowed_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("problem");
        QTest::newRow("labels it has") << QByteArray(R"({"cited":["u2","u1"]})") << QString();
        // The path counts from zero: u1 at [0] passes, u9 at [1] is the one reported.
        QTest::newRow("a label it lacks") << QByteArray(R"({"cited":["u1","u9"]})") << QStringLiteral("$.cited[1]: not one of the allowed values");
        QTest::newRow("not a string") << QByteArray(R"({"cited":[1]})") << QStringLiteral("$.cited[0]: not of type string");
        // All three labels are allowed, so the limit of two alone fails, and the path names the
        // array rather than an item.
        QTest::newRow("too many") << QByteArray(R"({"cited":["u1","u1","u2"]})") << QStringLiteral("$.cited: too many items");
        QTest::newRow("another field") << QByteArray(R"({"cited":[],"more":1})") << QStringLiteral("$.more: not allowed");
    }

    void definitionsAreFollowed()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, problem);
        // An empty problem means the answer was accepted.
        QCOMPARE(jsonSchemaProblem(QJsonDocument::fromJson(answer).object(), schema()), problem);
    }

    void aReferenceToNothingIsAProblem()
    {
        // The "$ref" stays while its target goes. The answer's u1 is valid under the full schema,
        // so the missing definition is the sole reason for a problem.
        QJsonObject broken = schema();
        broken.remove(QStringLiteral("$defs"));
        QCOMPARE(jsonSchemaProblem(QJsonDocument::fromJson(R"({"cited":["u1"]})").object(), broken),
                 QStringLiteral("$.cited[0]: refers to an unknown definition #/$defs/line"));
    }
};

QTEST_GUILESS_MAIN(TestAiJsonSchema)
#include "tst_AiJsonSchema.moc"
