#include "Render/VertexEffect.h"

#include "core/GlobalTimer.h" // Required for: g_deltaTime
#include "core/Numbers.h"     // Required for: TextToFloat, TextToInt
#include "core/Log.h"
#include "core/Random.h"
#include "core/TextCodec.h" // Required for: _cp1251
#include "core/TextUtil.h"  // Required for: IsNumber, ToLower

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// Copies the vertices unless the effect works in place.
void CopyVertices(PVertex* destination, const PVertex* source, size_t count)
{
    if (destination != source)
        std::copy(source, source + count, destination);
}

// "fade": white with an alpha that falls by `rate` per second from 255 to 0.
class CPFadeEffect final : public CPVertexEffect
{
public:
    explicit CPFadeEffect(float rate) : m_rate(rate) {}

    void Advance(float seconds) override
    {
        const float step = seconds * m_rate;
        if (!std::isnan(step)) // an infinite rate over a zero frame
            m_alpha = std::clamp(m_alpha - step, 0.0f, 255.0f);
    }
    void Apply(PVertex* destination, const PVertex* source, size_t count) override
    {
        Advance(g_deltaTime);
        const uint32_t colour = (static_cast<uint32_t>(m_alpha) << 24) | 0xFFFFFFu;
        CopyVertices(destination, source, count);
        for (size_t i = 0; i < count; ++i)
            destination[i].diffuse = colour;
    }
    std::unique_ptr<CPVertexEffect> Clone() const override { return std::make_unique<CPFadeEffect>(*this); }

private:
    float m_rate;
    float m_alpha = 255.0f;
};

// "flick": a grey level swinging between `low` and `high` at `frequency` radians per second.
class CPFlickEffect final : public CPVertexEffect
{
public:
    CPFlickEffect(float frequency, uint8_t low, uint8_t high)
        : m_frequency(frequency), m_half(static_cast<float>(high - low) * 0.5f),
          m_middle(static_cast<uint8_t>(low + static_cast<int>(m_half))),
          m_phase(static_cast<float>(Random()))
    {
    }

    void Advance(float seconds) override
    {
        m_phase += seconds;
        const float level = std::sin(m_phase * m_frequency) * m_half + static_cast<float>(m_middle);
        // With 8-bit ends the level stays within them; an infinite frequency gives no level at all.
        m_level = std::isfinite(level) ? std::clamp(static_cast<int32_t>(level), 0, 255) : m_middle;
    }
    void Apply(PVertex* destination, const PVertex* source, size_t count) override
    {
        Advance(g_deltaTime);
        const uint32_t colour = static_cast<uint32_t>(m_level) * 0x10101u;
        CopyVertices(destination, source, count);
        for (size_t i = 0; i < count; ++i)
            destination[i].diffuse = colour;
    }
    std::unique_ptr<CPVertexEffect> Clone() const override { return std::make_unique<CPFlickEffect>(*this); }

private:
    float m_frequency;
    float m_half;
    uint8_t m_middle;
    float m_phase;
    int32_t m_level = 0xFFFFFF; // replaced by the first Advance, before any use
};

// Brings an offset into [0, 1] as repeatedly subtracting 1 above 1 and adding 1 below 0 would, in one step.
float WrapOffset(float offset)
{
    if (!std::isfinite(offset))
        return 0.0f;
    if (offset > 1.0f)
        return offset - std::ceil(offset - 1.0f);
    if (offset < 0.0f)
        return offset + std::ceil(-offset);
    return offset;
}

// "movingtex": scrolls texture set 0 by (speedU, speedV) per second.
class CPMovingTexEffect final : public CPVertexEffect
{
public:
    CPMovingTexEffect(float speedU, float speedV)
        : m_speedU(speedU), m_speedV(speedV), m_offsetU(static_cast<float>(Random()) * speedU),
          m_offsetV(static_cast<float>(Random()) * speedV)
    {
    }

    void Advance(float seconds) override
    {
        m_offsetU = WrapOffset(m_offsetU + seconds * m_speedU);
        m_offsetV = WrapOffset(m_offsetV + seconds * m_speedV);
    }
    void Apply(PVertex* destination, const PVertex* source, size_t count) override
    {
        Advance(g_deltaTime);
        CopyVertices(destination, source, count);
        for (size_t i = 0; i < count; ++i)
        {
            destination[i].tex0.x += m_offsetU;
            destination[i].tex0.y += m_offsetV;
        }
    }
    std::unique_ptr<CPVertexEffect> Clone() const override
    {
        return std::make_unique<CPMovingTexEffect>(*this);
    }

private:
    float m_speedU;
    float m_speedV;
    float m_offsetU;
    float m_offsetV;
};

// "anim": plays the frames of a columns x rows sprite sheet, row by row, at `speed` frames per second.
class CPAnimTexEffect final : public CPVertexEffect
{
public:
    CPAnimTexEffect(int columns, int rows, float speed)
        : m_columns(std::max(columns, 1)), m_rows(std::max(rows, 1)),
          m_frameCount(static_cast<int64_t>(m_columns) * m_rows), m_speed(speed),
          m_scaleU(1.0f / static_cast<float>(m_columns)), m_scaleV(1.0f / static_cast<float>(m_rows)),
          m_frame(Random() % m_frameCount)
    {
    }

    void Advance(float seconds) override
    {
        m_time += seconds;
        const float frames = std::trunc(m_time * m_speed);
        if (!std::isfinite(frames))
            return;
        // A positive remainder, so that negative speeds play the sheet backwards instead of leaving it.
        double frame = std::fmod(static_cast<double>(frames), static_cast<double>(m_frameCount));
        if (frame < 0.0)
            frame += static_cast<double>(m_frameCount);
        m_frame = std::clamp<int64_t>(static_cast<int64_t>(frame), 0, m_frameCount - 1);
    }
    void Apply(PVertex* destination, const PVertex* source, size_t count) override
    {
        Advance(g_deltaTime);
        const float offsetU = static_cast<float>(m_frame % m_columns) / static_cast<float>(m_columns);
        const float offsetV = static_cast<float>(m_frame / m_columns) / static_cast<float>(m_rows);
        CopyVertices(destination, source, count);
        for (size_t i = 0; i < count; ++i)
        {
            destination[i].tex0.x = offsetU + m_scaleU * destination[i].tex0.x;
            destination[i].tex0.y = offsetV + m_scaleV * destination[i].tex0.y;
        }
    }
    std::unique_ptr<CPVertexEffect> Clone() const override
    {
        return std::make_unique<CPAnimTexEffect>(*this);
    }

private:
    int32_t m_columns;
    int32_t m_rows;
    int64_t m_frameCount;
    float m_speed;
    float m_scaleU;
    float m_scaleV;
    float m_time = 0.0f;
    int64_t m_frame;
};

// Logs `message` on the data-format channel and answers false.
bool Reject(const char* message)
{
    LogMessage(kLogFormat, "%s", message);
    return false;
}

// Checks the parameter count and each parameter in order; the first failure is logged (when it has a
// message) and stops the checks.
bool CheckParameters(const std::vector<std::string>& parameters, size_t count, const char* countMessage,
                     std::initializer_list<const char*> numberMessages)
{
    if (parameters.size() != count)
        return countMessage ? Reject(countMessage) : false;
    size_t i = 0;
    for (const char* message : numberMessages)
    {
        if (!IsNumber(parameters[i]))
            return Reject(message);
        ++i;
    }
    return true;
}
} // namespace

std::unique_ptr<CPVertexEffect> CreateVertexEffect(std::string name,
                                                   const std::vector<std::string>& parameters)
{
    ToLower(name);
    const auto& p = parameters;
    if (name == "anim")
    {
        if (!CheckParameters(
                p, 3, "Неправильное количество параметров для эффекта анимированнях текстур\n"_cp1251,
                {"Эффект анимарованных текстур: первый параметр должен быть целым числом\n"_cp1251,
                 "Эффект анимарованных текстур: второй параметр должен быть целым числом\n"_cp1251,
                 "Эффект анимарованных текстур: третий параметр должен быть действительным числом\n"_cp1251}))
            return nullptr;
        return std::make_unique<CPAnimTexEffect>(TextToInt(p[0]), TextToInt(p[1]), TextToFloat(p[2]));
    }
    if (name == "flick")
    {
        if (!CheckParameters(p, 3, "Неправильное количество параметров для мерцания\n"_cp1251,
                             {"Эффект мерцания: первый параметр должен быть действительным числом\n"_cp1251,
                              "Эффект мерцания: второй параметр должен быть целым числом\n"_cp1251,
                              "Эффект мерцания: третий параметр должен быть целым числом\n"_cp1251}))
            return nullptr;
        return std::make_unique<CPFlickEffect>(TextToFloat(p[0]), static_cast<uint8_t>(TextToInt(p[1])),
                                               static_cast<uint8_t>(TextToInt(p[2])));
    }
    if (name == "movingtex")
    {
        if (!CheckParameters(
                p, 2, "Неправильное количество параметров для движущейся текстуры\n"_cp1251,
                {"Эффект движущейся текстуры: первый параметр должен быть действительным числом\n"_cp1251,
                 "Эффект движущейся текстуры: второй параметр должен быть действительным числом\n"_cp1251}))
            return nullptr;
        return std::make_unique<CPMovingTexEffect>(TextToFloat(p[0]), TextToFloat(p[1]));
    }
    if (name == "fade")
    {
        if (!CheckParameters(
                p, 1, nullptr,
                {"Эффект растворения: первый параметр должен быть действительным числом\n"_cp1251}))
            return nullptr;
        return std::make_unique<CPFadeEffect>(TextToFloat(p[0]));
    }
    return nullptr;
}
