#include "hours.h"
#include "outbox.h"
#include "privacy.h"
#include "summary.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

namespace {

QDateTime at(int day, int hour, int minute)
{
    return {QDate(2024, 1, day), QTime(hour, minute)}; // the first is a Monday
}

TEST(BridgeHours, SpansOfDaysAlsoOverMidnightAndTheWeek)
{
    Hours hours;
    QString error;
    ASSERT_TRUE(hours.parse("mon-fri 08:00-12:30, sat 9:00-11:00", error));
    EXPECT_TRUE(hours.contain(at(1, 8, 0)));
    EXPECT_TRUE(hours.contain(at(5, 12, 29)));
    EXPECT_FALSE(hours.contain(at(5, 12, 30)));
    EXPECT_TRUE(hours.contain(at(6, 9, 0)));
    EXPECT_FALSE(hours.contain(at(7, 9, 0)));
    ASSERT_TRUE(hours.parse("fri-sun 22:00-02:00", error));
    EXPECT_TRUE(hours.contain(at(8, 1, 59))) << "the night from Sunday to Monday";
    EXPECT_FALSE(hours.contain(at(8, 23, 0)));
    EXPECT_FALSE(hours.contain(at(5, 1, 0))) << "the night from Thursday to Friday";
    ASSERT_TRUE(hours.parse("sat-mon 00:00-24:00", error));
    EXPECT_TRUE(hours.contain(at(7, 23, 59)) && hours.contain(at(1, 0, 0)));
    EXPECT_FALSE(hours.contain(at(2, 0, 0)));
    for (const char *wrong : {"", "noon", "08:00", "mon 25:00-26:00", "mom 08:00-09:00", "08:00-09:00,"})
        EXPECT_FALSE(hours.parse(wrong, error)) << wrong;
}

OutgoingMessage message(int number)
{
    return {"t", QByteArray::number(number)};
}

/// Hands over what there is, numbered from one, as the payloads tell.
QStringList handOver(Outbox &outbox)
{
    QStringList sent;
    while (const OutgoingMessage *next = outbox.next()) {
        sent.append(next->payload);
        outbox.handedOver(sent.size());
    }
    return sent;
}

TEST(BridgeOutbox, WhatALostConnectionLeftGoesAgainInOrderWithTheLastMinuteBeforeIt)
{
    Outbox outbox(100, 1000000);
    for (int i = 1; i <= 5; ++i)
        outbox.add(message(i));
    EXPECT_EQ(handOver(outbox), QStringList({"1", "2", "3", "4", "5"}));
    outbox.acknowledged(1, 0);
    outbox.acknowledged(3, 50000);
    outbox.acknowledged(3, 50000); // once more says nothing
    EXPECT_EQ(outbox.unacknowledged(), 3);
    outbox.sendAgain(70000);
    outbox.add(message(6));
    EXPECT_EQ(handOver(outbox), QStringList({"2", "3", "4", "5", "6"}));
    // A second loss: what was acknowledged more than a minute ago is not repeated for ever.
    outbox.sendAgain(110001);
    EXPECT_EQ(handOver(outbox), QStringList({"2", "4", "5", "6"}));
    for (int number = 1; number <= 4; ++number)
        outbox.acknowledged(number, 120000);
    EXPECT_TRUE(outbox.isDelivered());
    EXPECT_EQ(outbox.dropped(), 0u);
}

TEST(BridgeOutbox, TheNewestStayAndOnlyTheLostAreCounted)
{
    Outbox outbox(4, 1000000);
    for (int i = 1; i <= 4; ++i)
        outbox.add(message(i));
    handOver(outbox);
    outbox.acknowledged(1, 0);
    outbox.add(message(5)); // in the place of one that the broker has
    EXPECT_EQ(outbox.dropped(), 0u);
    outbox.add(message(6)); // in the place of one that is on its way
    EXPECT_EQ(outbox.dropped(), 1u);
    EXPECT_EQ(outbox.unacknowledged(), 2);
    outbox.sendAgain(0);
    EXPECT_EQ(handOver(outbox), QStringList({"3", "4", "5", "6"}));

    Outbox small(100, 5000);
    for (int i = 0; i < 10; ++i)
        small.add({"t", QByteArray(2000, 'x')});
    EXPECT_EQ(small.waiting(), 2);
    EXPECT_EQ(small.dropped(), 8u);
    Outbox many(100, 1000000);
    for (int i = 0; i < 50; ++i)
        many.add(message(i));
    EXPECT_EQ(handOver(many).size(), Outbox::window);
}

TEST(BridgePrivacy, OnlyWhatIsKnownToBeHarmlessPassesUnlessAllowed)
{
    const QVariantMap face{
        {"stuID", "Ada"}, {"faceImg", "picture"}, {"x", 7}, {"secret", "new"}, {"isDetected", true}};
    const QVariantMap event{
        {"image", "picture"}, {"galleries", QVariantList{face}}, {"bones", QVariantList{1}}};
    Settings::Privacy allowed;
    QJsonObject out = privacy::outgoing(event, allowed);
    QJsonObject outFace = out["galleries"].toArray()[0].toObject();
    EXPECT_EQ(outFace, QJsonObject({{"stuID", ""}, {"faceImg", ""}, {"x", 7}, {"isDetected", true}}));
    EXPECT_EQ(out["image"], QJsonValue(""));
    EXPECT_EQ(out["bones"], QJsonValue(QJsonArray()));
    EXPECT_EQ(privacy::outgoingRequestID("track-Ada", "bridge-", allowed), "");
    EXPECT_EQ(privacy::outgoingRequestID("bridge-1030", "bridge-", allowed), "bridge-1030");

    allowed.names = allowed.features = true;
    out = privacy::outgoing(event, allowed);
    outFace = out["galleries"].toArray()[0].toObject();
    EXPECT_EQ(outFace["stuID"], QJsonValue("Ada"));
    EXPECT_EQ(outFace["faceImg"], QJsonValue(""));
    EXPECT_EQ(out["bones"].toArray().size(), 1);
}

TEST(BridgeSummary, CountsAMinuteByTheEventsThatItHad)
{
    const auto students = [](int count) {
        return QVariantList(QVector<QVariant>(count, QVariantMap()).toList());
    };
    Summary summary;
    summary.add({1012, {{"concerntration", 3.0}, {"studentStates", students(2)}}, {}, {}});
    summary.add({1012, {{"concerntration", 1.0}, {"studentStates", students(4)}}, {}, {}});
    summary.add({1012, {{"concerntration", 0.0}, {"studentStates", students(0)}}, {}, {}});
    for (const int raised : {0, 3, 0, 1})
        summary.add({1013, {{"handupStudents", students(raised)}}, {}, {}});
    EXPECT_EQ(summary.take(),
              QJsonObject({{"attention", QJsonObject{{"events", 2}, {"mean", 0.875}}},
                           {"hands", QJsonObject{{"events", 4}, {"mean", 1.0}, {"most", 3.0}}},
                           {"presence", QJsonObject{{"events", 3}, {"mean", 2.0}, {"most", 4.0}}}}));
    EXPECT_TRUE(summary.take()["hands"].toObject()["mean"].isNull())
        << "nothing seen is not nobody raised a hand";
}

TEST(BridgeSettings, RefusesWhatIsUnknownUnsafeOrReadableByOthers)
{
    const QTemporaryDir folder;
    const auto write = [&](const char *name, const QByteArray &text, QFile::Permissions others = {}) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | others);
        return file.fileName();
    };
    const auto problemOf = [&](const QByteArray &text, QFile::Permissions others = {}) {
        Settings settings;
        QString error;
        settings.read(write("room.conf", text, others), error);
        return error.section('/', -1).toStdString();
    };
    const QByteArray room("[room]\nschool = north\nroom = 101\n");
    EXPECT_EQ(problemOf(room), "");
    EXPECT_EQ(problemOf(room + "[run]\nanalysis = hands\n"), "analysis");
    EXPECT_EQ(problemOf(room + "nonsense\n"), "room.conf:4: neither a [section] nor \"key = value\"");
    EXPECT_NE(problemOf(room + "[run]\nanalyses = smiles\n"), "");
    EXPECT_NE(problemOf(room + "[broker]\nhost = broker.school.example\n"), "")
        << "unencrypted to another machine";
    EXPECT_NE(problemOf("[room]\nschool = a/b\nroom = +\n"), "");
    const QByteArray camera("[camera]\naddress = rtsp://teacher:secret@10.0.0.9/\n");
    EXPECT_EQ(problemOf(room + camera), "");
    const std::string exposed = problemOf(room + camera, QFile::ReadOther);
    EXPECT_NE(exposed, "");
    EXPECT_EQ(exposed.find("secret"), std::string::npos);
    const QString password = write("password", "p\n");
    const QByteArray broker =
        "[broker]\nhost = localhost\nuser = u\npassword-file = " + password.toUtf8() + '\n';
    EXPECT_EQ(problemOf(room + broker), "");
    write("password", "p\n", QFile::ReadOther);
    EXPECT_NE(problemOf(room + broker), "");
}

} // namespace
