/*
 * Gives each log topic its own Qt logging category, made once on first use and kept for the
 * program's life, and writes the form's lines under them.
 */
#include "shell/qt/logging.h"

#include <array>
#include <memory>

const QLoggingCategory& LogCategory(vlm::LogTopic topic)
{
    static const auto categories = [] {
        std::array<std::unique_ptr<QLoggingCategory>, vlm::kLogTopicCount> all;
        for (int i = 0; i < vlm::kLogTopicCount; ++i)
            all[i] = std::make_unique<QLoggingCategory>(vlm::LogTopicName(vlm::LogTopic(i)), QtCriticalMsg);
        return all;
    }();
    return *categories[static_cast<int>(topic)];
}

void LogLine(vlm::LogTopic topic, const char* text)
{
    const QLoggingCategory& category = LogCategory(topic);
    QMessageLogger logger(nullptr, 0, nullptr, category.categoryName());
    if (vlm::LogTopicIsDetail(topic)) {
        if (category.isDebugEnabled())
            logger.debug().noquote() << text;
    } else if (category.isInfoEnabled()) {
        logger.info().noquote() << text;
    }
}
